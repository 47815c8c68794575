"""The shell completion of the three programs, from the source tree: bash's, called as bash calls it
(COMP_WORDS, COMP_CWORD and COMP_LINE of a command line, with the bash-completion framework loaded), on
the real maildig-search and a small config.qwk; zsh's files load and define their functions; and the
install puts both where the shells look for them."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config  # noqa: E402
from tmuxterm import Terminal  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("MAILDIG_BUILD", os.path.join(ROOT, "build")))
BASH_FILES = os.path.join(ROOT, "src", "completion", "bash")
ZSH_FILES = os.path.join(ROOT, "src", "completion", "zsh")
FRAMEWORK = "/usr/share/bash-completion/bash_completion"
PROGRAMS = ("maildig", "maildig-search", "maildig-import")
# Options of the programs that their completion offers before the programs on this branch take them.
# Options that the help names under another name.
ALIASES = {"maildig-search": {"--colour"}}
# Of COMP_WORDBREAKS, the characters that make words of their own; blanks separate words, and quotes
# keep what they hold in one.
BREAKS = "><=;|&(:"
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")

# A blank is no part of a config.qwk token: byte 0xFF, the no-break space of code page 437, is the one a
# name can hold.
MAIL_CONFIG = config([
    ("BOARDS\\", "MYBBS", "My_BBS", [("GENERAL.MSG", "Main\xffBoard"), ("SALE.MSG", "Buy&Sell"),
                                     ("QA.MSG", "Q:A_corner")]),
    ("BOARDS\\", "OTHER", "Other_BBS", [("LOBBY.MSG", "Lobby"), ("MAIN.MSG", "Main_hall")]),
])
HERE_CONFIG = config([("BOARDS\\", "HERE", "Here_BBS", [("LOCAL.MSG", "Local")])])


def comp_words(line):
    """The words bash makes of a command line for completion, and the index of the last one, the word
    being completed: blanks separate words, quotes and backslashes keep characters in their word, and a
    run of the characters of COMP_WORDBREAKS is a word of its own, as bash 5.2 makes "x", "a", ":=",
    "b" of "x a:=b" and "x", "'Main B" of "x 'Main B"."""
    words, word, quote, escaped, run = [], "", None, False, False
    for c in line:
        if escaped or quote:
            word += c
            escaped = False
            quote = None if c == quote else quote
            continue
        if c.isspace():
            if word:
                words.append(word)
            word, run = "", False
            continue
        breaks = c in BREAKS
        if word and breaks != run:
            words.append(word)
            word = ""
        word, run = word + c, breaks
        escaped = c == "\\"
        quote = c if c in "\"'" else None
    words.append(word)
    return words, len(words) - 1


def bash(script, *args, cwd=None, env=ENV):
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash"] + list(args), cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


# Loads the framework and one completion file, sets what bash sets for a command line and calls the
# function that the file registered for the command ($2), as bash would; prints COMPREPLY, each ended by
# a NUL.
CALL = r"""
. "$FRAMEWORK" && . "$1" || exit 3
function=$(complete -p "$2") || exit 4
function=${function#*-F } function=${function%% *}
COMP_LINE=$3 COMP_POINT=$4 COMP_CWORD=$5
shift 5
COMP_WORDS=("$@")
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
((${#COMPREPLY[@]} == 0)) || printf '%s\0' "${COMPREPLY[@]}"
"""


class CompletionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="maildig-completion-")
        os.makedirs(os.path.join(cls.dir, "mail"))
        for name, text in (("mail/config.qwk", MAIL_CONFIG), ("config.qwk", HERE_CONFIG), ("mailbox.qwk", "")):
            with open(os.path.join(cls.dir, name), "wb") as f:
                f.write(text.encode("latin-1"))
        # The programs under a short path of the test's own, which a line names as its first word.
        os.makedirs(os.path.join(cls.dir, "bin"))
        for program in PROGRAMS:
            os.symlink(os.path.join(BUILD, program), os.path.join(cls.dir, "bin", program))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def complete(self, line, program=None):
        """COMPREPLY, sorted as bash shows it, for the line, whose first word is a program's name (run as
        the test's program, or as `program`), its cursor at the ^ in it or else at its end."""
        name, rest = line.split(" ", 1)
        line = (program or os.path.join(self.dir, "bin", name)) + " " + rest
        before = line.split("^")[0]
        line = line.replace("^", "")
        words, _ = comp_words(line)
        cword = comp_words(before)[1]
        env = dict(ENV, FRAMEWORK=FRAMEWORK)
        status, out, err = bash(CALL, os.path.join(BASH_FILES, name), name, line, str(len(before)), str(cword),
                                *words, cwd=self.dir, env=env)
        self.assertEqual(status, 0, err)
        return sorted(out.split("\0")[:-1])

    def test_bash_completes_options_values_and_names(self):
        files = ["mail", "mailbox.qwk"]
        nbsp_board = "Main\u00a0Board"
        cases = [
            # Options by their prefix, those that take a value with their "=".
            ("maildig-search --co", ["--count", "--conference=", "--color=", "--colour=", "--complete="]),
            ("maildig-search --reg", ["--regexp="]),
            ("maildig-search --thr", ["--thread"]),
            ("maildig --h", ["--highlight", "--help"]),
            ("maildig -", ["-i", "-w", "-E", "--ignore-case", "--word-regexp", "--extended-regexp", "--highlight",
                           "--help", "--version"]),
            ("maildig-import --", ["--help", "--version"]),
            # Values: --color's only after "=", where getopt_long takes it; else the word is an operand.
            ("maildig-search --color=", ["never", "auto", "always"]),
            ("maildig-search --colour=a", ["auto", "always"]),
            ("maildig-search --colo=n", ["never"]),
            ("maildig-search --color mai", files),
            ("maildig-search --complete=", ["boards", "conferences"]),
            ("maildig-search -C mai", ["mail"]),
            ("maildig-search --directory=mai", ["mail"]),
            ("maildig-search -cC mai", ["mail"]),
            ("maildig-search -f mai", files),
            ("maildig-search --file mai", files),
            ("maildig-search -j ", []),
            ("maildig-search --from mai", []),
            # Operands: a directory for maildig, files for the others; after "--" no option.
            ("maildig mai", ["mail"]),
            ("maildig-import mai", files),
            ("maildig-search mai", files),
            ("maildig-search -- --c", []),
            # A value in the next word is no option, whatever it looks like.
            ("maildig-search --from -- --thr", ["--thread"]),
            ("maildig-search --subject -C mail --board=", ["Here_BBS"]),
            ("maildig-search -w -E -e x -i mai", files),
            # Names from config.qwk in the current directory, or in -C's, wherever it stands on the line.
            ("maildig-search --board=", ["Here_BBS"]),
            ("maildig-search --conference ", ["Local"]),
            ("maildig-search -C mail --board ", ["My_BBS", "Other_BBS"]),
            ("maildig-search --board=O^ -C mail", ["Other_BBS"]),
            ("maildig-search -Cmail --boa=M", ["My_BBS"]),
            ("maildig-search --dir=mail -c --conference=", [nbsp_board, "Buy\\&Sell", "Q:A_corner", "Lobby",
                                                            "Main_hall"]),
            # The conferences of the boards given before the word.
            ("maildig-search -C mail --board Other_BBS --conference ", ["Lobby", "Main_hall"]),
            ("maildig-search -C mail --board=other_bbs --board My_BBS --conference=L", ["Lobby"]),
            ("maildig-search -C mail --conference=^ --board Other_BBS", [nbsp_board, "Buy\\&Sell", "Q:A_corner",
                                                                        "Lobby", "Main_hall"]),
            # A name as the line needs it: escaped, as it is after an opening quote, and past a ":"
            # where readline puts it.
            ("maildig-search -C mail --conference=Main", [nbsp_board, "Main_hall"]),
            ("maildig-search -C mail --conference Buy", ["Buy\\&Sell"]),
            ("maildig-search -C mail --conference Buy\\&", ["Buy\\&Sell"]),
            ("maildig-search -C mail --conference 'Bu", ["Buy&Sell"]),
            ("maildig-search -C mail --conference Q:", ["A_corner"]),
            # Nothing where config.qwk cannot be read, or a board is unknown.
            ("maildig-search -C nowhere --board=", []),
            ("maildig-search -C mail --board Fidonet --conference=", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(expected))

    def test_bash_keeps_a_blank_in_a_name(self):
        # config.qwk cannot hold one, but the names are the program's to give: one that prints them.
        stub = os.path.join(self.dir, "stub")
        with open(stub, "w") as f:
            f.write("#!/bin/sh\nprintf 'Main Board\\nMain hall\\nMainly\\n'\n")
        os.chmod(stub, 0o755)
        cases = [
            ("maildig-search --conference=Main\\ ", ["Main\\ Board", "Main\\ hall"]),
            ("maildig-search --conference \"Main B", ["Main Board"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line, program=stub), sorted(expected))

    def test_bash_offers_every_option_of_the_help(self):
        # Compared by name, whether the help writes "=" after one or not.
        def names(options):
            return {option.rstrip("=") for option in options}

        for program in PROGRAMS:
            with self.subTest(program=program):
                help_text = subprocess.run([os.path.join(BUILD, program), "--help"], stdout=subprocess.PIPE,
                                           text=True, timeout=60, check=True).stdout
                named = set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", help_text))
                offered = names(self.complete(program + " -"))
                self.assertEqual(offered, named | ALIASES.get(program, set()))

    def test_zsh_files_define_their_functions(self):
        script = ('fpath=(%s $fpath); autoload -Uz compinit && compinit -u -D || exit 3; '
                  'for c in maildig maildig-search maildig-import; do '
                  '  [[ $_comps[$c] == _$c ]] || exit 4; autoload +X _$c || exit 5; (( $+functions[_$c] )) || exit 6; '
                  'done') % ZSH_FILES
        result = subprocess.run(["zsh", "-f", "-c", script], env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_install_puts_the_files_where_the_shells_look(self):
        destination = tempfile.mkdtemp(prefix="maildig-install-")
        try:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=dict(ENV, DESTDIR=destination),
                           check=True, stdout=subprocess.DEVNULL, timeout=120)
            share = os.path.join(destination, "usr", "share")
            for program in PROGRAMS:
                for installed, source in ((os.path.join(share, "bash-completion", "completions", program),
                                           os.path.join(BASH_FILES, program)),
                                          (os.path.join(share, "zsh", "vendor-completions", "_" + program),
                                           os.path.join(ZSH_FILES, "_" + program))):
                    with open(installed, "rb") as a, open(source, "rb") as b:
                        self.assertEqual(a.read(), b.read(), installed)
            # bash-completion loads a command's file by its name, from the share directories it is given.
            load = ('. "$FRAMEWORK" || exit 3; for c in %s; do __load_completion "$c" && complete -p "$c"; done'
                    % " ".join(PROGRAMS))
            status, out, err = bash(load, env=dict(ENV, FRAMEWORK=FRAMEWORK, XDG_DATA_DIRS=share,
                                                   BASH_COMPLETION_USER_DIR=os.path.join(destination, "none")))
            self.assertEqual((status, out), (0, "complete -F _maildig maildig\n"
                                                "complete -F _maildig_search maildig-search\n"
                                                "complete -F _maildig_import maildig-import\n"), err)
            # zsh finds a function for each program there, in the folder of Debian's fpath that it stands for.
            script = ('i=$fpath[(Ie)/usr/share/zsh/vendor-completions]; (( i )) || exit 3; fpath[i]=%s; '
                      'autoload -Uz compinit && compinit -u -D || exit 4; print -r -- $_comps[%s]'
                      % (os.path.join(share, "zsh", "vendor-completions"), "] $_comps[".join(PROGRAMS)))
            result = subprocess.run(["zsh", "-f", "-c", script], env=ENV, stdout=subprocess.PIPE, text=True,
                                    timeout=60)
            self.assertEqual((result.returncode, result.stdout), (0, "_maildig _maildig-search _maildig-import\n"))
        finally:
            shutil.rmtree(destination, ignore_errors=True)


class InteractiveCompletionTest(unittest.TestCase):
    """Each shell in a terminal, as a user meets it: Tab puts a name on the line as the shell reads it, and
    the line run names the conference chosen."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="maildig-completion-")
        self.terminal = None
        os.makedirs(os.path.join(self.dir, "mail"))
        with open(os.path.join(self.dir, "mail", "config.qwk"), "wb") as f:
            f.write(MAIL_CONFIG.encode("latin-1"))
        with open(os.path.join(self.dir, "bashrc"), "w") as f:
            f.write("PS1='$ '\n. %s\n. %s\nPATH=%s:$PATH\n" % (FRAMEWORK, os.path.join(BASH_FILES, "maildig-search"),
                                                              BUILD))
        with open(os.path.join(self.dir, ".zshrc"), "w") as f:
            f.write("PS1='$ '\nfpath=(%s $fpath)\nautoload -Uz compinit && compinit -u -D\npath=(%s $path)\n"
                    % (ZSH_FILES, BUILD))

    def tearDown(self):
        if self.terminal:
            self.terminal.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def check_shell(self, *args):
        t = self.terminal = Terminal(self.dir, program=shutil.which("env"), args=args)
        t.wait_row(0, "$ ")
        cases = [
            ("--board My_BBS --conference M", "--conference Main\u00a0Board ", "GENERAL.MSG (My_BBS, Main\u00a0Board)"),
            ("--conference=Bu", "--conference=Buy\\&Sell ", "SALE.MSG (My_BBS, Buy&Sell)"),
        ]
        for typed, completed, chosen in cases:
            with self.subTest(typed=typed):
                t.text("maildig-search -C mail " + typed)
                t.keys("Tab")
                t.wait_for(lambda: completed in "".join(t.lines()), "the line to end in %r" % completed)
                # No conference file is there: the program names the one that the line chose.
                t.text("x")
                t.keys("Enter")
                t.wait_for(lambda: chosen in "".join(t.lines()), "maildig-search to name %r" % chosen)
                t.keys("C-l")
                t.wait_for(lambda: t.row(1).strip() == "", "the screen to clear")

    def test_bash(self):
        self.check_shell("HOME=" + self.dir, "bash", "--rcfile", os.path.join(self.dir, "bashrc"), "-i")

    def test_zsh(self):
        self.check_shell("ZDOTDIR=" + self.dir, "zsh", "-i")


if __name__ == "__main__":
    unittest.main()
