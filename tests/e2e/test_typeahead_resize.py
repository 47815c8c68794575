"""Keys typed ahead while a long search runs, and storms of window resizes: the keys come out as they
were typed, and every resize ends in a picture painted whole for the window's final size."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402
from tmuxterm import TerminalTestCase, parse_sgr_line  # noqa: E402

SLOW = float(os.environ.get("E2E_SLOW_DEADLINE", "180"))
NOTICE = "MAILDIG needs a window of at least 80 x 25."


class TypeAheadAndResizeTest(TerminalTestCase):
    def setup_board(self, messages, hole=0):
        """One conference of `messages` matching records, then `hole` bytes of zeros, which read as
        header-only records and make the scan long without taking disk space."""
        self.write("config.qwk", config([("BOARDS\\", "BBS", "Board", [("CONF", "Main")])]))
        data = b"".join(record(lines("message %d holds the needle" % i, *["line %d" % k for k in range(30)]),
                               subject="Subject %d" % i) for i in range(messages))
        path = self.write("boards/bbs/conf", data)
        if hole:
            with open(path, "r+b") as f:
                f.truncate(len(data) + hole)

    def pane(self, t):
        """Every cell of the pane, whatever its size: (character, foreground, background) per cell;
        the foreground of a blank shows nowhere and is left out."""
        width, height = (int(v) for v in t.tmux("display", "-p", "#{pane_width} #{pane_height}").split())
        out = t.tmux("capture-pane", "-p", "-e", "-N").split("\n")[:height]
        rows = []
        state = [7, 0]
        for line in out + [""] * (height - len(out)):
            cells = parse_sgr_line(line, state)[:width]
            cells += [None] * (width - len(cells))
            rows.append([(" ", None, 0) if c is None or (c.char == " " and c.bg <= 0)
                         else (c.char, c.fg if c.char != " " else None, c.bg) for c in cells])
        return width, height, rows

    def test_keys_typed_during_a_long_search_are_read_as_typed(self):
        # F10 and, in the same write, a held Ctrl-PgDn and two Up presses: the program reads them with
        # F10 and after the scan of 1 GiB, in reads that end wherever its buffer does.
        self.setup_board(7, hole=2 ** 30)
        t = self.open()
        t.wait_cursor(15, 0)
        t.text("needle")
        t.hex(b"\x1b[21~" + b"\x1b[6;5~" * 31 + b"\x1b[A" * 2)
        t.wait_for(lambda: t.row(23).startswith("Record    4 of    7"), "31 moves on from the first match", SLOW)
        t.wait_row(3, "Subject 3", 12)
        self.assertEqual(t.row(0)[15:78], "needle".ljust(63), "nothing of a sequence was typed")
        t.wait_cursor(21, 0)
        self.assertIsNotNone(t.pid(), "no Esc was taken from the burst")
        # The same keys typed slowly give the same place.
        t.keys("C-Home")
        t.wait_row(23, "Record    1 of    7")
        for _ in range(31):
            t.keys("C-NPage")
        t.keys("Up", "Up")
        t.wait_row(23, "Record    4 of    7")
        t.keys("Escape")
        self.assertSaneAfterExit(t)

    def test_every_resize_ends_in_the_whole_picture_of_the_final_size(self):
        self.setup_board(3)
        sequences = [
            ([(82, 26), (80, 23), (88, 14)], True),
            ([(82, 26), (80, 23), (88, 14), (80, 25)], True),
            ([(100, 30), (60, 20), (70, 24), (90, 28)], False),
            ([(80, 24), (44, 30), (81, 25), (80, 25)], False),
            ([(120, 40), (80, 25), (79, 25), (50, 12)], True),
        ]
        for sizes, with_help in sequences:
            for merged in (True, False):
                with self.subTest(sizes=sizes, help=with_help, merged=merged):
                    t = self.open()
                    t.wait_cursor(15, 0)
                    t.text("needle")
                    t.keys("F10")
                    t.wait_row(23, "Record    1 of    3")
                    t.keys("NPage")
                    t.wait_row(6, "line 14", 1)
                    if with_help:
                        t.keys("F1")
                        t.wait_row(23, "Enter word or phrase to locate.")
                    _, _, form = self.pane(t)
                    for width, height in sizes:
                        t.resize(width, height)
                        if not merged:
                            t.wait_for(lambda: self.pane(t)[:2] == (width, height), "the pane at %dx%d" % (width, height))
                    final = sizes[-1]
                    if final[0] >= 80 and final[1] >= 25:
                        expected = [row + [(" ", None, 0)] * (final[0] - 80) for row in form]
                        expected += [[(" ", None, 0)] * final[0]] * (final[1] - 25)
                    else:
                        notice = [(ch, 7 if ch != " " else None, 0) for ch in NOTICE]
                        expected = [notice + [(" ", None, 0)] * (final[0] - len(notice))]
                        expected += [[(" ", None, 0)] * final[0]] * (final[1] - 1)
                    t.wait_for(lambda: self.pane(t) == (final[0], final[1], expected),
                               "every cell of the %dx%d pane" % final)
                    if final[0] >= 80 and final[1] >= 25:
                        t.keys("C-NPage")  # and it goes on working
                        if with_help:
                            t.wait_row(23, "Record    1 of    3")  # the key closed the help
                        else:
                            t.wait_row(23, "Record    2 of    3")
                    t.close()


if __name__ == "__main__":
    unittest.main()
