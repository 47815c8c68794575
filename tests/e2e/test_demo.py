"""The demo board in a real terminal: the painted form with its labels, a search on the second board
chosen from the pick lists, and the help displays, which close without ending the program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmuxterm import Terminal, TerminalTestCase  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
DEMO = os.path.abspath(os.path.join(BUILD, "demo"))

# Board 2, conference 2 and the example search of the README that the generator's tests pin down.
SEARCH = "aliens&!movie"
MATCHES = 46
FIRST_SUBJECT = "Starship designs"


class DemoTest(TerminalTestCase):
    def start(self):
        if not os.path.exists(os.path.join(DEMO, "config.qwk")):
            self.fail("no demo board in %s: build the demo_board target first" % DEMO)
        # The program writes nothing, so it runs in the demo directory itself.
        t = Terminal(DEMO)
        self.terminals.append(t)
        t.wait_cursor(15, 0)
        return t

    def test_form_shows_the_labels_the_frame_and_the_keys(self):
        t = self.start()
        t.wait_row(0, "    Search for ")
        rows = t.lines()
        for row, column, label in [(2, 6, "Board "), (2, 39, "Conference "), (3, 4, "Subject "),
                                   (3, 38, "Date / Time "), (4, 7, "From "), (4, 47, "To ")]:
            self.assertEqual(rows[row][column:column + len(label)], label, rows[row])
        for key in ["Tab", "F10 search", "F1 help", "Esc exit"]:
            self.assertIn(key, rows[5])
        self.assertIn("PgDn", rows[22])
        for row in range(6, 22):
            self.assertEqual(rows[row][0] + rows[row][79], "║║", "row %d" % row)
        # Labels white on blue, the fields beside them cyan on black as the program paints them.
        cells = t.cells(2)
        self.assertEqual((cells[8].fg, cells[8].bg), (15, 1))
        self.assertEqual(cells[12].bg, 0)

    def test_search_on_the_second_board(self):
        t = self.start()
        t.keys("Tab")
        t.wait_row(23, "RetroNet_BBS")
        t.keys("Down")
        t.wait_row(23, "Starport_Online")
        t.keys("Enter")
        t.wait_row(23, "Door_games")
        t.keys("Down")
        t.wait_row(23, "Science_fiction")
        t.keys("Enter")
        t.wait_row(2, "STARPORT".ljust(25), 12)
        t.wait_row(2, "SCIFI.MSG".ljust(25), 50)
        t.text(SEARCH)
        t.keys("F10")
        t.wait_row(23, "Record    1 of %4d" % MATCHES)
        rows = t.lines()
        self.assertEqual(rows[3][12:37], FIRST_SUBJECT.ljust(25))
        self.assertRegex(rows[3][50:58], r"^\d\d-\d\d-\d\d$")
        self.assertRegex(rows[3][60:65], r"^\d\d:\d\d$")
        self.assertNotEqual(rows[4][12:37].strip(), "")
        self.assertNotEqual(rows[4][50:75].strip(), "")
        text = "\n".join(row[1:79] for row in rows[6:22])
        self.assertIn("aliens", text)
        self.assertNotIn("movie", text)
        t.keys("C-NPage")
        t.wait_row(23, "Record    2 of %4d" % MATCHES)

    def test_help_closes_on_esc_and_the_program_goes_on(self):
        t = self.start()
        form = t.lines()
        t.keys("F1")
        t.wait_for(lambda: t.cells(23)[0].bg == 2, "the field help on row 23")
        t.keys("Space")  # closes the field help and is used up by it
        t.wait_for(lambda: t.lines() == form, "the field help to close")
        t.keys("F1")
        t.wait_for(lambda: "HELP" in t.row(1)[20:62] and "ESC = Exit Program" in t.row(2), "the key help window")
        t.keys("Escape")
        # The form is whole again only once the Esc has been told from the start of a key sequence.
        t.wait_for(lambda: t.lines() == form, "the key help window to close")
        t.text("still here")
        t.wait_row(0, "still here", 15)
        t.keys("Escape")
        self.assertSaneAfterExit(t)

if __name__ == "__main__":
    unittest.main()
