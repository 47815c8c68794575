"""F10 in a real terminal: the failure texts, the spinner cell, the first match, scrolling and the
match keys, and message bytes that must never reach the terminal as control codes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402
from tmuxterm import TerminalTestCase  # noqa: E402


def numbered(n, word=""):
    return ["line %d%s" % (i, word) for i in range(n)]


class SearchTest(TerminalTestCase):
    def setUp(self):
        super().setUp()
        self.write("config.qwk", config([("BOARDS\\", "BBS1", "First_board",
                                          [("CONF1", "Main"), ("MISSING", "Gone")])]))
        messages = [
            record(lines("nothing to see"), subject="Unrelated"),
            record(lines(*numbered(40, " needle")), subject="Long one", sender="ALICE", to="BOB",
                   date="12-31-93", time="23:59"),
            record(lines("short needle"), subject="Short one"),
            record(lines("a needle", "esc \x1b[2J\x1b]0;owned\x07 tab\t cr\r end"), subject="Control bytes"),
        ]
        self.write("boards/bbs1/conf1", b"".join(messages))

    def start(self, term="xterm-256color"):
        t = self.open(term=term)
        t.wait_cursor(15, 0)
        return t

    def search(self, t, expression):
        t.keys("F5")
        t.text(expression)
        t.keys("F10")

    def assert_status(self, t, text):
        t.wait_row(23, text)
        self.assertTrue(all((c.fg, c.bg) == (15, 4) for c in t.cells(23)[:len(text)]), t.cells(23)[:len(text)])

    def test_failures_are_shown_in_white_on_red(self):
        t = self.start()
        self.search(t, "(needle")
        self.assert_status(t, "Search String Parentheses do not match.")
        self.search(t, "absent")
        self.assert_status(t, "No messages found.")
        # Nothing of the longer text stays: past the new one the row shows the background, here (without
        # a screen file) the blank screen.
        self.assertEqual(t.row(23)[18:], " " * 62)
        t.keys("Tab", "Enter", "Down", "Enter")  # the second conference, whose file is missing
        self.search(t, "needle")
        self.assert_status(t, "The listed conference not found.")

    def test_first_match_scrolling_and_match_keys(self):
        for term in ["xterm-256color", "screen-256color"]:
            with self.subTest(term=term):
                t = self.start(term)
                self.search(t, "needle")
                t.wait_row(23, "Record    1 of    3")
                self.assertEqual(t.row(23)[0:1], "R")
                self.assertEqual(t.row(3)[12:37], "Long one".ljust(25))
                self.assertEqual(t.row(3)[50:58], "12-31-93")
                self.assertEqual(t.row(3)[60:65], "23:59")
                self.assertEqual(t.row(4)[12:37], "ALICE".ljust(25))
                self.assertEqual(t.row(4)[50:75], "BOB".ljust(25))
                self.assertEqual(t.row(6)[1:79], "line 0 needle".ljust(78))
                self.assertEqual(t.row(21)[1:79], "line 15 needle".ljust(78))
                t.wait_cursor(21, 0)  # the cursor is back on the search field
                for keys, top, bottom in [(["NPage"], 15, 30), (["PPage"], 0, 15), (["End"], 24, 39),
                                          (["Down"], 25, 39), (["Home"], 0, 15)]:
                    t.keys(*keys)
                    t.wait_row(6, "line %d needle" % top, 1)
                    self.assertEqual(t.row(6 + bottom - top)[1:79], ("line %d needle" % bottom).ljust(78))
                    if bottom - top < 15:
                        self.assertEqual(t.row(21)[1:79], " " * 78)
                t.keys("C-NPage")
                t.wait_row(23, "Record    2 of    3")
                t.wait_row(3, "Short one", 12)
                self.assertEqual(t.row(6)[1:79], "short needle".ljust(78))
                self.assertEqual(t.row(7)[1:79], " " * 78)
                t.keys("C-End")
                t.wait_row(23, "Record    3 of    3")
                t.keys("C-NPage")
                t.wait_row(23, "Record    1 of    3")
                t.keys("C-PPage")
                t.wait_row(23, "Record    3 of    3")
                t.keys("C-Home")
                t.wait_row(23, "Record    1 of    3")
                self.assertEqual(t.cells(23)[0].char, "R")
                t.keys("Escape")
                self.assertSaneAfterExit(t)

    def test_spinner_cell_is_blank_after_the_scan(self):
        t = self.start()
        self.search(t, "needle")
        t.wait_row(23, "Record    1 of    3")
        self.search(t, "absent")
        t.wait_row(23, "No messages found.")
        t.keys("C-Home")  # no result: the next key blanks row 23
        t.keys("Left")
        t.wait_row(23, " " * 78)

    def test_control_bytes_in_a_message_show_as_glyphs(self):
        t = self.start()
        self.search(t, "a needle")
        t.wait_row(23, "Record    1 of    1")
        t.wait_row(7, "esc \u2190[2J\u2190]0;owned\u2022 tab\u25cb cr\u266a end", 1)
        self.assertEqual(t.row(0)[15:23], "a needle")
        self.assertEqual(t.row(6)[1:9], "a needle")
        self.assertEqual(t.row(8)[1:79], " " * 78)
        t.wait_cursor(23, 0)
        title = t.tmux("display", "-p", "#{pane_title}")
        self.assertNotIn("owned", title)


if __name__ == "__main__":
    unittest.main()
