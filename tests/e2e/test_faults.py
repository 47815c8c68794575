"""Faults while the program runs: its message file cut short or removed under the matches shown,
fatal signals, a window shrunk below 80 x 25 and back, a message file larger than 2 GiB, and a
configuration that breaks every limit of its tables."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402
from tmuxterm import TerminalTestCase  # noqa: E402

# Scans of large files take longer under the sanitizers.
SLOW = float(os.environ.get("E2E_SLOW_DEADLINE", "180"))


def numbered(n, word=""):
    return ["line %d%s" % (i, word) for i in range(n)]


class FaultTest(TerminalTestCase):
    def start(self, expected_status=None):
        t = self.open(term="xterm-256color")
        t.wait_cursor(15, 0)
        if expected_status is not None:
            t.wait_row(23, expected_status)
        return t

    def search(self, t, expression):
        t.keys("F5")
        t.text(expression)
        t.keys("F10")

    def screen(self, t):
        """All 25 rows with their colours, as SGR codes."""
        return t.tmux("capture-pane", "-p", "-e", "-N")

    def visible(self, t):
        """What the screen shows: every cell's character and colours. The foreground of a blank shows
        nowhere, and the terminal library may leave it at the terminal's default when it erases."""
        return [[(c.char, c.fg if c.char != " " else None, c.bg) for c in t.cells(row)] for row in range(25)]

    def assert_running(self, t):
        self.assertIsNotNone(t.pid(), "the program has ended:\n" + "\n".join(t.lines()))

    def message_setup(self):
        self.write("config.qwk", config([("BOARDS\\", "BBS1", "First_board", [("CONF1", "Main")])]))
        # 768 + 256 + 256 bytes: half the file keeps the first header and four of its five text blocks.
        records = [
            record(lines(*numbered(40, " needle")), subject="Long one", sender="ALICE", to="BOB"),
            record(lines("short needle"), subject="Short one"),
            record(lines("last needle"), subject="Last one"),
        ]
        self.assertEqual([len(r) for r in records], [768, 256, 256])
        return self.write("boards/bbs1/conf1", b"".join(records))

    def test_message_file_cut_short_or_removed_while_its_matches_are_shown(self):
        for change in ["half", "zero", "removed"]:
            with self.subTest(change=change):
                path = self.message_setup()
                t = self.start()
                self.search(t, "needle")
                t.wait_row(23, "Record    1 of    3")
                t.keys("NPage")
                t.wait_row(6, "line 15 needle", 1)
                if change == "removed":
                    os.unlink(path)
                else:
                    os.truncate(path, 640 if change == "half" else 0)

                # Scrolling the text already loaded goes on as before.
                t.keys("End")
                t.wait_row(6, "line 24 needle", 1)
                t.keys("Home")
                t.wait_row(6, "line 0 needle", 1)

                # Loading again reads what is left: the texts end where the file now ends.
                t.keys("C-NPage")
                t.wait_row(23, "Record    2 of    3")
                subject = "Short one" if change == "removed" else ""
                t.wait_row(3, subject.ljust(25), 12)
                t.wait_row(6, ("short needle" if change == "removed" else "").ljust(78), 1)
                t.keys("C-Home")
                t.wait_row(23, "Record    1 of    3")
                if change == "zero":
                    t.wait_row(3, " " * 25, 12)
                    t.wait_row(6, " " * 78, 1)
                else:
                    t.wait_row(3, "Long one".ljust(25), 12)
                    t.wait_row(6, "line 0 needle", 1)
                # Half the file keeps 512 bytes of the first text; a line cut there lacks its line end
                # and is not shown.
                last = (lines(*numbered(40, " needle"))[:512].count(b"\xe3") if change == "half" else 40) - 1
                for keys in [["End"], ["Down"] * 30, ["NPage"], ["PPage"], ["C-End"], ["C-PPage"],
                             ["C-PPage"], ["C-NPage"], ["Up"]]:
                    t.keys(*keys)
                t.keys("C-Home", "End")
                if change != "zero":
                    t.wait_row(21, "line %d needle" % last, 1)
                t.wait_cursor(21, 0)
                self.assert_running(t)
                t.keys("Escape")
                self.assertSaneAfterExit(t)
                t.close()

    def test_fatal_signals_give_the_terminal_back_sane(self):
        self.message_setup()
        for number in [signal.SIGTERM, signal.SIGHUP, signal.SIGSEGV]:
            with self.subTest(signal=number.name):
                t = self.start()
                self.search(t, "needle")
                t.wait_row(23, "Record    1 of    3")  # red, cyan and white cells are on the screen
                os.kill(t.pid(), number)
                modes = " " + t.wait_exit().replace("\n", " ") + " "
                for mode in [" echo ", " icanon ", " isig ", " icrnl ", " opost ", " onlcr ", " ixon "]:
                    self.assertIn(mode, modes, "stty mode%s is not back" % mode)
                self.assertEqual(t.exit_status(), 128 + number)
                flags = t.tmux("display", "-p", "#{cursor_flag} #{alternate_on} #{keypad_cursor_flag}")
                self.assertEqual(flags.split(), ["1", "0", "0"], "cursor shown, main screen, cursor keys normal")
                # The shell's line after the program is in the terminal's own colours, without attributes.
                shown = self.screen(t)
                exit_line = [line for line in shown.split("\n") if "EXIT:" in line]
                self.assertEqual(len(exit_line), 1, shown)
                self.assertNotIn("\x1b[", exit_line[0].split("EXIT:")[1])
                t.close()

    def test_fatal_signal_leaves_no_padding_marks(self):
        # vt100's sgr0 ends in padding ($<2>), which only tputs understands and the handler cannot call.
        t = self.open(term="vt100")
        t.wait_cursor(15, 0)
        os.kill(t.pid(), signal.SIGTERM)
        t.wait_exit()
        self.assertEqual(t.exit_status(), 128 + signal.SIGTERM)
        self.assertNotIn("$<", "\n".join(t.lines()))

    def test_window_too_small_in_the_middle_of_a_result_and_back(self):
        self.message_setup()
        t = self.start()
        self.search(t, "needle")
        t.wait_row(23, "Record    1 of    3")
        t.keys("NPage")
        t.wait_row(6, "line 15 needle", 1)
        t.wait_cursor(21, 0)
        before = self.visible(t)
        cursor = t.cursor()

        t.resize(40, 10)
        notice = "MAILDIG needs a window of at least 80 x 25."
        t.wait_for(lambda: " ".join(r.strip() for r in t.lines()[:3]).strip() == notice, "the whole notice")
        self.assertFalse(t.cursor()[2], "no cursor while the notice shows")
        t.resize(80, 25)
        t.wait_for(lambda: self.visible(t) == before, "the screen exactly as it was")
        self.assertEqual(t.cursor(), cursor)
        t.keys("C-NPage")  # and it goes on working
        t.wait_row(23, "Record    2 of    3")

    def test_matches_beyond_two_gibibytes_are_found_and_shown(self):
        self.write("config.qwk", config([("BIG\\", "DATA", "Big_board", [("HUGE", "Huge")])]))
        # Records whose block count passes over 999998 blocks of holes carry the scan from the start
        # to beyond 2 GiB; the holes after the first match read as headers of zero bytes, which have
        # no count and so are header-only records, one per block, up to the last match.
        hop = 999999 * 128
        hops = 17
        first = hops * hop
        size = 5 * 2 ** 29  # 2.5 GiB
        first_record = record(lines("the first needle past 2 GiB"), subject="Far away", sender="FAR SENDER",
                              to="FAR READER", date="02-29-96", time="01:02")
        last_record = record(lines("the last needle", "near the end"), subject="At the very end",
                             sender="END SENDER", to="END READER", date="12-31-99", time="23:58")
        last = first + len(first_record) + (size - 4096 - first - len(first_record)) // 128 * 128
        self.assertGreater(first, 2 ** 31)
        path = os.path.join(self.dir, "big", "data", "huge")
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.truncate(size)
            for k in range(hops):
                f.seek(k * hop)
                f.write(record(b"", subject="Hop %d" % k, count="999999")[:128])
            f.seek(first)
            f.write(first_record)
            f.seek(last)
            f.write(last_record)
        t = self.start()
        self.search(t, "needle")
        t.wait_for(lambda: t.row(23).startswith("Record    1 of    2"), "the scan of 2.5 GiB", SLOW)
        for row, column, text in [(3, 12, "Far away"), (3, 50, "02-29-96"), (3, 60, "01:02"), (4, 12, "FAR SENDER"),
                                  (4, 50, "FAR READER"), (6, 1, "the first needle past 2 GiB")]:
            self.assertEqual(t.row(row)[column:column + len(text)], text)
        t.keys("C-NPage")
        t.wait_row(23, "Record    2 of    2")
        t.wait_row(3, "At the very end", 12)
        for row, column, text in [(3, 50, "12-31-99"), (3, 60, "23:58"), (4, 12, "END SENDER"),
                                  (4, 50, "END READER"), (6, 1, "the last needle"), (7, 1, "near the end")]:
            self.assertEqual(t.row(row)[column:column + len(text)], text)

    def test_configuration_beyond_every_limit_starts_and_picks_only_its_entries(self):
        # Ten boards of fifty conferences, every token longer than its field, a board count far above
        # ten, a board with a negative count and one whose huge count takes in every token after it.
        boards = []
        for b in range(10):
            conferences = [("F%d_%02d_LONGER_THAN_12" % (b, c), ("Conf_%d_%02d_" % (b, c)).ljust(30, "d"))
                           for c in range(50 if b != 7 else 0)]
            boards.append(("C:\\BASE_DIRECTORY_%d_LONGER_THAN_19\\" % b, "DIR%d_LONGER_THAN_12" % b,
                           ("Board_%d_name_" % b).ljust(60, "x"), conferences))
        tokens = config(boards).split("\r\n")
        tokens[0] = "32000"
        tokens[tokens.index(boards[7][2]) + 1] = "-7"
        tokens[tokens.index(boards[9][2]) + 1] = "99999"
        tokens += ["EXTRA_%d" % i for i in range(30)]  # conferences of board 9 past fifty
        self.write("config.qwk", "\r\n".join(tokens))

        t = self.start()
        self.assertEqual(t.row(23).rstrip(), "File MAILDIG.SCR not found.")
        t.keys("Tab")
        for n in range(11):  # every board, then the first again
            base, directory, name, _ = boards[n % 10]
            t.wait_row(23, name[:40] + " " * 40)
            self.assertEqual(t.row(2)[12:37], directory[:12].ljust(25))
            t.keys("Down")
        t.keys("Up", "Enter")  # board 0
        for n in range(51):  # every conference of board 0, then the first again
            file_name, description = boards[0][3][n % 50]
            t.wait_row(23, description[:19] + " " * 61)
            self.assertEqual(t.row(2)[50:75], file_name[:12].ljust(25))
            t.keys("Down")
        t.keys("Up", "Enter")
        t.wait_row(2, boards[0][3][0][0][:12].ljust(25), 50)
        t.wait_cursor(15, 0)

        # Board 7 lists no conferences: its list is passed over and a search finds no file.
        t.keys("Tab")
        t.wait_row(23, boards[0][2][:40])
        t.keys(*["Down"] * 7)
        t.wait_row(23, boards[7][2][:40])
        t.keys("Enter")
        t.wait_row(2, boards[7][1][:12].ljust(25), 12)
        t.wait_cursor(15, 0)
        self.assertEqual(t.row(2)[50:75], " " * 25)
        self.search(t, "anything")
        t.wait_row(23, "The listed conference not found.")

        # Board 9 keeps fifty of the sixty-five conferences that its count took in.
        t.keys("Tab")
        t.wait_row(23, boards[0][2][:40])
        t.keys("Up")
        t.wait_row(23, boards[9][2][:40])
        t.keys("Enter")
        t.wait_row(23, boards[9][3][0][1][:19] + " ")
        t.keys("Up")
        t.wait_row(23, boards[9][3][49][1][:19] + " ")
        t.keys("Escape")
        t.wait_cursor(15, 0)
        self.assert_running(t)
        t.keys("Escape")
        self.assertSaneAfterExit(t)


if __name__ == "__main__":
    unittest.main()
