"""The program in a real terminal: start-up, editing the search field, keys that do nothing, Esc, the
window size notice, and refusing to run without a terminal."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmuxterm import MAILDIG, TerminalTestCase  # noqa: E402

TERMS = ["xterm-256color", "tmux-256color", "screen-256color", "linux"]
# Every terminal type the tests use, and the DEC ones, whose capabilities carry padding ($<50>) and
# which cannot always hide the cursor (vt100 has no civis).
ALL_TERMS = TERMS + ["xterm", "vt100", "vt220"]
NO_SCREEN_FILE = "File MAILDIG.SCR not found."


def blanks(n):
    return " " * n


class FoundationTest(TerminalTestCase):
    def start(self, term):
        self.write("config.qwk", "0\r\n")
        t = self.open(term=term)
        t.wait_row(23, NO_SCREEN_FILE)
        t.wait_cursor(15, 0)
        return t

    def field(self, t):
        return t.row(0)[15:78]

    def test_missing_screen_file_is_shown_in_white_on_red(self):
        for term in TERMS:
            with self.subTest(term=term):
                t = self.start(term)
                cells = t.cells(23)
                sixteen = term != "linux"
                for c in cells[:len(NO_SCREEN_FILE)]:
                    self.assertEqual(c.bg, 4)
                    self.assertIn(c.fg, (15,) if sixteen else (7, 15))
                t.text("x")
                t.wait_cursor(16, 0)
                field = t.cells(0)[15]
                self.assertEqual((field.fg, field.bg), (3, 0))
                self.assertTrue(t.cursor()[2], "the cursor is visible on the editing cell")

    def test_missing_configuration_is_shown_in_white_on_red(self):
        t = self.open(term="tmux-256color")
        text = "Configuration file CONFIG.QWK not found."
        t.wait_row(23, text)
        self.assertTrue(all((c.fg, c.bg) == (15, 4) for c in t.cells(23)[:len(text)]))

    def test_typing_and_editing_the_search_field(self):
        # Each step: keys to send, then the field text and the cursor column expected.
        steps = [
            (("text", "hello"), "hello", 20),
            (("keys", "Left", "Left"), "hello", 18),
            (("keys", "BSpace"), "helo", 17),
            (("keys", "IC"), "he lo", 17),
            (("text", "X"), "heXlo", 18),
            (("keys", "DC"), "heXo", 18),
            (("keys", "Right"), "heXo", 19),
            (("keys", "C-a"), "heXo\u263a", 20),   # Ctrl-A is typed as a character
            (("keys", "C-c"), "heXo\u263a\u2665", 21),  # Ctrl-C too: the terminal is raw
            (("keys", "F2", "C-Left", "M-a", "F12"), "heXo\u263a\u2665", 21),  # change nothing
            (("text", "\u00e9"), "heXo\u263a\u2665\u00e9", 22),  # a CP437 character from UTF-8
            (("keys", "F5"), "", 15),
        ]
        for term in ["xterm-256color", "screen-256color"]:
            with self.subTest(term=term):
                t = self.start(term)
                for action, text, column in steps:
                    if action[0] == "text":
                        t.text(action[1])
                    else:
                        t.keys(*action[1:])
                    expected = text + blanks(63 - len(text))
                    t.wait_for(lambda: self.field(t) == expected and t.cursor()[:2] == (column, 0),
                               "field %r, cursor at column %d after %s" % (text, column, action))

    def test_wrap_at_both_ends(self):
        t = self.start("tmux-256color")
        t.keys("Left")
        t.wait_cursor(77, 0)
        t.text("z")
        t.wait_cursor(15, 0)
        self.assertEqual(t.row(0)[77], "z")

    def test_esc_leaves_a_sane_cleared_terminal(self):
        for term in ALL_TERMS:
            with self.subTest(term=term):
                t = self.start(term)
                t.text("some words")
                t.wait_cursor(25, 0)
                t.keys("Escape")
                self.assertSaneAfterExit(t)
                self.assertEqual(t.lines(), ["EXIT:0".ljust(80)] + [blanks(80)] * 24, "nothing else is left")

    def test_key_help_window_waits_without_a_cursor_on_its_frame(self):
        for term in ALL_TERMS:
            with self.subTest(term=term):
                t = self.start(term)
                t.keys("F1")
                t.wait_row(23, "Enter word or phrase")
                t.keys("Space")  # closes the field help and is used up by it
                t.wait_row(23, NO_SCREEN_FILE)
                t.keys("F1")
                t.wait_row(20, "\u255a", 20)
                self.assertNotIn("$<", "\n".join(t.lines()), "padding written as text")
                # A terminal that cannot hide the cursor has it parked in the bottom-right corner.
                if term == "vt100":
                    t.wait_for(lambda: t.cursor() == (79, 24, True), "the cursor in the corner (is %s)" % (t.cursor(),))
                else:
                    t.wait_for(lambda: not t.cursor()[2], "the cursor hidden")

    def test_small_window_shows_a_notice_until_it_is_large_enough(self):
        t = self.start("xterm-256color")
        t.text("kept")
        t.wait_cursor(19, 0)
        t.resize(60, 20)
        t.wait_for(lambda: "80 x 25" in t.row(0), "the size notice")
        t.text("!")
        t.resize(80, 25)
        t.wait_row(0, "kept!", 15)
        t.wait_row(23, NO_SCREEN_FILE)
        t.wait_cursor(20, 0)
        t.resize(100, 30)  # larger: the screen stays at the top left
        t.wait_row(23, NO_SCREEN_FILE)
        t.wait_row(0, "kept!", 15)

    def test_without_a_terminal_it_refuses_to_run(self):
        self.write("config.qwk", "0")
        r = subprocess.run([MAILDIG], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           cwd=self.dir, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(len(r.stderr.decode().strip().splitlines()), 1)
        self.assertEqual(os.listdir(self.dir), ["config.qwk"])


if __name__ == "__main__":
    unittest.main()
