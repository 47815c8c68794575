"""--highlight in a real terminal, with 16 colours and with 8: the cells of every occurrence of a term
that is not negated, their neighbours, a term broken across two display lines, the page a message
opens on; reverse video without colour; and without the option, the message area exactly as before."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402
from tmuxterm import TerminalTestCase  # noqa: E402

TERMS = ["xterm-256color", "xterm"]  # xterm has 8 colours
HIGHLIGHT = (0, 6)  # black on brown
# Typed into the search field; the "π" is the byte 0xE3 in code page 437, the line end.
EXPRESSION = "needle|one\u03c0two|!absent"

# Rows 6 on of the first message, and the columns (of the 78) that show a term.
FIRST = [
    ("a needle and absent words", range(2, 8)),
    ("x" * 73 + " need", range(74, 78)),  # the term runs on past the wrap at 78 columns
    ("le", range(0, 2)),
    ("first one", range(6, 9)),  # and across a line end that the term itself holds
    ("two after", range(0, 3)),
    ("Needle, capitalised", ()),
]


class HighlightTest(TerminalTestCase):
    def setUp(self):
        super().setUp()
        self.write("config.qwk", config([("BOARDS\\", "BBS1", "Board", [("CONF1", "Main")])]))
        first = lines("a needle and absent words", "x" * 73 + " needle", "first one") + lines(
            "two after", "Needle, capitalised")
        second = lines(*["line %d%s" % (i, " needle" if i == 20 else "") for i in range(40)])
        self.write("boards/bbs1/conf1", record(first, subject="a needle here too") + record(second))

    def search(self, term, args):
        t = self.open(term=term, args=args)
        t.wait_cursor(15, 0)
        t.text(EXPRESSION)
        t.keys("F10")
        t.wait_row(23, "Record    1 of    2")
        t.wait_row(6, FIRST[0][0], 1)
        return t

    def assert_area(self, t, marked):
        """Every cell of rows 6-21: the highlight where marked[row] holds its column, else the text's own."""
        for row in range(6, 22):
            cells = t.cells(row)[1:79]
            for column, cell in enumerate(cells):
                where = "row %d column %d %r" % (row, column + 1, cell)
                if column in marked.get(row, ()):
                    self.assertEqual((cell.fg, cell.bg), HIGHLIGHT, where)
                elif cell.char != " ":
                    self.assertEqual((cell.fg, cell.bg), (3, 0), where)
                else:
                    self.assertIn(cell.bg, (0, -1), where)

    def test_terms_are_highlighted_and_the_next_message_opens_on_its_page(self):
        for term in TERMS:
            with self.subTest(term=term):
                t = self.search(term, ["--highlight"])
                for row, (text, _) in enumerate(FIRST):
                    self.assertEqual(t.row(6 + row)[1:79], text.ljust(78))
                self.assert_area(t, {6 + row: columns for row, (_, columns) in enumerate(FIRST)})
                self.assertNotIn(HIGHLIGHT, {(c.fg, c.bg) for c in t.cells(3)})  # the header is not searched

                t.keys("C-NPage")
                t.wait_row(6, "line 15", 1)  # line 20 holds the first match
                self.assertEqual(t.row(21)[1:9], "line 30 ")
                self.assert_area(t, {11: range(8, 14)})
                t.keys("PPage")
                t.wait_row(6, "line 0 ", 1)
                self.assert_area(t, {})

    def test_without_colour_the_highlight_is_reverse_video(self):
        t = self.search("vt100", ["--highlight"])
        raw = t.tmux("capture-pane", "-p", "-e", "-N", "-S", "6", "-E", "6")
        self.assertRegex(raw, r"^ a \x1b\[7mneedle\x1b\[0m(\x1b\[[0-9;]*m)* and absent words")

    def test_without_the_option_nothing_changes(self):
        for term in TERMS:
            with self.subTest(term=term):
                t = self.search(term, [])
                for row, (text, _) in enumerate(FIRST):
                    self.assertEqual(t.row(6 + row)[1:79], text.ljust(78))
                self.assert_area(t, {})
                t.keys("C-NPage")
                t.wait_row(6, "line 0 ", 1)
                self.assert_area(t, {})


if __name__ == "__main__":
    unittest.main()
