"""A real terminal for end-to-end tests: the program runs in a private tmux server; tests type with
send-keys and read the screen, its colours and the cursor back. Every wait has a deadline."""

import atexit
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

# The program as built, beside the build tree's copy of maildig.scr, which it finds there.
BUILT_MAILDIG = os.path.abspath(os.environ.get("MAILDIG_BIN",
                                               os.path.join(os.path.dirname(__file__), "../../build/maildig")))


def _copy_without_screen_file():
    """A copy of the program in a private bin directory with no maildig.scr near it, so that what a test
    sees is the screen file of its own directory, or none."""
    root = tempfile.mkdtemp(prefix="maildig-bin-")
    atexit.register(shutil.rmtree, root, True)
    os.mkdir(os.path.join(root, "bin"))
    return shutil.copy2(BUILT_MAILDIG, os.path.join(root, "bin", "maildig"))


MAILDIG = _copy_without_screen_file()
DEADLINE = float(os.environ.get("E2E_DEADLINE", "10"))

# PC colour numbers by the ANSI colour number a terminal reports (PC blue is 1, ANSI blue 4).
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char, fg, bg):
        self.char, self.fg, self.bg = char, fg, bg

    def __repr__(self):
        return "Cell(%r, %d, %d)" % (self.char, self.fg, self.bg)


def parse_sgr_line(line, state=None):
    """Cells of one line of `capture-pane -e` output: (character, PC foreground, PC background). A
    capture of several lines sets the colours only where they change, also from one line to the next:
    pass the same `state` list, which holds the colours where the line ends, for each line in turn."""
    cells = []
    fg, bg = state if state else (7, 0)
    i = 0
    while i < len(line):
        m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
        if m:
            codes = [int(c) if c else 0 for c in re.split("[;:]", m.group(1))]
            j = 0
            while j < len(codes):
                c = codes[j]
                if c == 0:
                    fg, bg = 7, 0
                elif 30 <= c <= 37:
                    fg = ANSI_TO_PC[c - 30]
                elif 90 <= c <= 97:
                    fg = ANSI_TO_PC[c - 90] + 8
                elif 40 <= c <= 47:
                    bg = ANSI_TO_PC[c - 40]
                elif 100 <= c <= 107:
                    bg = ANSI_TO_PC[c - 100] + 8
                elif c == 39:
                    fg = 7
                elif c == 49:
                    bg = 0
                elif c in (38, 48) and j + 2 < len(codes) and codes[j + 1] == 5:
                    n = codes[j + 2]
                    pc = ANSI_TO_PC[n & 7] + (8 if n >= 8 else 0) if n < 16 else 7
                    if c == 38:
                        fg = pc
                    else:
                        bg = pc
                    j += 2
                j += 1
            i += len(m.group(0))
            continue
        if line[i] == "\x1b":  # another escape (such as OSC); skip to its end
            m = re.match(r"\x1b[^a-zA-Z]*[a-zA-Z]", line[i:])
            i += len(m.group(0)) if m else 1
            continue
        cells.append(Cell(line[i], fg, bg))
        i += 1
    if state is not None:
        state[:] = [fg, bg]
    return cells


class Terminal:
    """One tmux server with one pane running a command in a directory of its own."""

    count = 0

    def __init__(self, cwd, term="xterm-256color", width=80, height=25, lang="C.UTF-8", program=None,
                 args=()):
        Terminal.count += 1
        self.name = "maildig-e2e-%d-%d" % (os.getpid(), Terminal.count)
        self.cwd = cwd
        self.term = term
        program = os.path.abspath(program or MAILDIG)
        fd, self.after = tempfile.mkstemp(prefix="maildig-after-")
        os.close(fd)
        os.unlink(self.after)  # the shell writes it once the program has ended
        # After the program ends the shell records its status and the terminal modes, then waits.
        script = ('%s %s; echo "EXIT:$?"; stty -a > %s; exec sleep 3600'
                  % (shlex.quote(program), " ".join(shlex.quote(a) for a in args), shlex.quote(self.after)))
        env_cmd = "env TERM=%s LANG=%s LC_ALL=%s sh -c %s" % (term, lang, lang, shlex.quote(script))
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height), "-c", cwd, env_cmd)
        self.tmux("set", "-g", "status", "off")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-L", self.name] + list(args), check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.name, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if os.path.exists(self.after):
            os.unlink(self.after)

    def keys(self, *names):
        self.tmux("send-keys", *names)

    def text(self, literal):
        self.tmux("send-keys", "-l", literal)

    def hex(self, data):
        self.tmux("send-keys", "-H", *["%02x" % b for b in data])

    def lines(self):
        out = self.tmux("capture-pane", "-p", "-N")
        rows = out.split("\n")
        return [r.ljust(80) for r in rows[:-1]] if out.endswith("\n") else rows

    def row(self, n):
        return self.lines()[n]

    def cells(self, n):
        out = self.tmux("capture-pane", "-p", "-e", "-N", "-S", str(n), "-E", str(n))
        cells = parse_sgr_line(out.rstrip("\n"))
        # The terminal keeps no colour for blanks at the end of a line that were erased, not written.
        return cells + [Cell(" ", -1, -1)] * (80 - len(cells))

    def cursor(self):
        x, y, flag = self.tmux("display", "-p", "#{cursor_x},#{cursor_y},#{cursor_flag}").strip().split(",")
        return int(x), int(y), flag == "1"

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def pid(self):
        """The process in the pane's foreground: the program while it runs."""
        shell = int(self.tmux("display", "-p", "#{pane_pid}").strip())
        out = subprocess.run(["pgrep", "-P", str(shell)], stdout=subprocess.PIPE, text=True).stdout.split()
        return int(out[0]) if out else None

    def wait_for(self, predicate, what, deadline=DEADLINE):
        end = time.monotonic() + deadline
        last = None
        while time.monotonic() < end:
            try:
                if predicate():
                    return
            except (IndexError, ValueError) as e:
                last = e
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %s%s\n--- screen ---\n%s" % (
            what, " (%s)" % last if last else "", "\n".join(self.lines())))

    def wait_row(self, n, text, column=0):
        self.wait_for(lambda: self.row(n)[column:column + len(text)] == text,
                      "row %d column %d to show %r" % (n, column, text))

    def wait_cursor(self, x, y):
        self.wait_for(lambda: self.cursor()[:2] == (x, y), "cursor at %d,%d (is %s)" % (x, y, self.cursor()))

    def wait_exit(self):
        self.wait_for(lambda: os.path.exists(self.after) and os.path.getsize(self.after) > 0, "the program to end")
        return open(self.after).read()

    def exit_status(self):
        for line in self.lines():
            if line.startswith("EXIT:"):
                return int(line[5:].strip())
        return None


class TerminalTestCase(unittest.TestCase):
    """Each test gets a fresh temporary directory; terminals opened with self.open() are closed after."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="maildig-e2e-")
        self.terminals = []

    def tearDown(self):
        for t in self.terminals:
            t.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))
        return path

    def open(self, **kwargs):
        kwargs.setdefault("program", MAILDIG)
        t = Terminal(self.dir, **kwargs)
        self.terminals.append(t)
        return t

    def assertSaneAfterExit(self, t):
        modes = t.wait_exit()
        self.assertIn(" echo ", " " + modes.replace("\n", " ") + " ")
        self.assertIn(" icanon ", " " + modes.replace("\n", " ") + " ")
        self.assertEqual(t.exit_status(), 0)
