"""The program's command line: --help and --version with and without a terminal, a start directory,
the usage errors, which never take the screen, and --ignore-case in a search."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402
from tmuxterm import MAILDIG, TerminalTestCase  # noqa: E402

TRY_HELP = "Usage: maildig [OPTION]... [DIR]\nTry 'maildig --help' for more information.\n"


class OptionsTest(TerminalTestCase):
    def run_program(self, *args):
        return subprocess.run([MAILDIG] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, cwd=self.dir, timeout=10)

    def test_help_and_version_answer_on_standard_output_without_a_terminal(self):
        for args in (["--help"], ["--version"], ["--highlight", "--help"], ["--help", "no-such-dir"]):
            with self.subTest(args=args):
                r = self.run_program(*args)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                if "--help" in args:
                    self.assertTrue(r.stdout.startswith("Usage: maildig [OPTION]... [DIR]\n"), r.stdout)
                    for option in ("-i, --ignore-case", "-w, --word-regexp", "-E, --extended-regexp",
                                   "    --highlight", "    --help", "    --version"):
                        self.assertIn("  " + option + "  ", r.stdout)
                else:
                    self.assertRegex(r.stdout, r"^maildig \d+\.\d+\.\d+\n$")

    def test_help_and_version_in_a_terminal_print_and_end(self):
        for option, first in (("--help", "Usage: maildig [OPTION]... [DIR]"), ("--version", "maildig ")):
            with self.subTest(option=option):
                t = self.open(args=[option])
                self.assertSaneAfterExit(t)
                rows = t.lines()
                self.assertTrue(rows[0].startswith(first), rows[0])
                self.assertNotIn("MAILDIG.SCR", "\n".join(rows))

    def test_usage_errors_go_to_standard_error_with_status_2(self):
        self.write("a-file", "")
        os.mkdir(os.path.join(self.dir, "locked"), 0)
        cases = [
            (["--bogus"], "maildig: unrecognized option '--bogus'\n" + TRY_HELP),
            (["-x"], "maildig: invalid option -- 'x'\n" + TRY_HELP),
            (["--version=2"], "maildig: option '--version' doesn't allow an argument\n" + TRY_HELP),
            (["one", "two"], "maildig: extra operand 'two'\n" + TRY_HELP),
            (["a-file"], "maildig: a-file: Not a directory\n"),
            (["no-such-dir"], "maildig: no-such-dir: No such file or directory\n"),
        ]
        if os.geteuid() != 0:  # root enters any directory
            cases.append((["locked"], "maildig: locked: Permission denied\n"))
        for args, stderr in cases:
            with self.subTest(args=args):
                r = self.run_program(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", stderr))

    def test_a_failed_write_of_the_help_is_an_error(self):
        with open("/dev/full", "w") as full:
            r = subprocess.run([MAILDIG, "--help"], stdout=full, stderr=subprocess.PIPE, text=True, timeout=10)
        self.assertEqual(r.returncode, 2)
        self.assertIn("maildig: standard output: ", r.stderr)

    def test_the_program_starts_in_the_directory_named(self):
        self.write("mail/config.qwk", config([("BOARDS\\", "BBS1", "Board_in_mail", [("CONF1", "Main")])]))
        self.write("mail/boards/bbs1/conf1", record(lines("found from the start directory")))
        # A dash-led name after "--" is a directory too.
        self.write("-dash/config.qwk", config([("X\\", "Y", "Dash_board", [("Z", "Main")])]))
        for args, board in ((["mail"], "Board_in_mail"), (["--", "-dash"], "Dash_board")):
            with self.subTest(args=args):
                t = self.open(args=args)
                t.wait_cursor(15, 0)
                t.keys("Tab")
                t.wait_row(23, board + " ")
                t.keys("Enter", "Enter")
                t.wait_cursor(15, 0)
                if board == "Board_in_mail":
                    t.text("found")
                    t.keys("F10")
                    t.wait_row(23, "Record    1 of    1")
                    self.assertEqual(t.row(6)[1:31], "found from the start directory")

    def test_the_rules_of_the_command_line_reach_the_search_and_the_help_names_them(self):
        self.write("config.qwk", config([("BOARDS\\", "BBS1", "Board", [("CONF1", "Main")])]))
        self.write("boards/bbs1/conf1", record(lines("the old lighthouse keeper")))
        help_text = "Enter word or phrase to locate.  Press any key to continue."
        found_one, none = "Record    1 of    1", "No messages found."
        for args, term, found, shown in (
                ([], "Lighthouse", none, help_text + " " * 21),
                (["--ignore-case"], "Lighthouse", found_one, help_text + "  Options: -i".ljust(21)),
                (["--word-regexp"], "light", none, help_text + "  Options: -w".ljust(21)),
                (["-w", "-E"], "old light[a-z]+|beacon", found_one, help_text + "  Options: -w -E".ljust(21))):
            with self.subTest(args=args):
                t = self.open(args=args)
                t.wait_cursor(15, 0)
                t.keys("Tab", "Enter", "Enter")
                t.wait_cursor(15, 0)
                t.text(term)
                t.keys("F10")
                t.wait_row(23, found)
                if found == found_one:
                    self.assertEqual(t.row(6)[1:26], "the old lighthouse keeper")
                t.keys("F1")
                t.wait_row(23, shown)
                t.keys("Escape")  # closes the help only
                t.wait_row(23, found)
                t.keys("Escape")
                self.assertSaneAfterExit(t)


if __name__ == "__main__":
    unittest.main()
