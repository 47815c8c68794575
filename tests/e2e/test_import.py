"""A QWK packet imported into an empty directory, then found with the program in a real terminal: the
packet's board and conference on the pick lists, and its message on the screen after a search."""

import os
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import lines, record  # noqa: E402
from tmuxterm import TerminalTestCase  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
IMPORT = os.path.abspath(os.path.join(BUILD, "maildig-import"))


def in_conference(data, number):
    """A record with its conference number put into header bytes 123-124."""
    return data[:123] + bytes([number & 0xFF, number >> 8]) + data[125:]


def control_dat(board, packet_id, conferences):
    rows = [board, "Somewhere", "555-1212", "Sysop", "0," + packet_id, "01-02-1994,12:00:00", "USER", "",
            "0", "0", str(len(conferences) - 1)]
    for number, name in conferences:
        rows += [str(number), name]
    rows += ["HELLO", "NEWS", "GOODBYE"]
    return ("\r\n".join(rows) + "\r\n").encode("latin-1")


class ImportTest(TerminalTestCase):
    def test_an_imported_packet_is_on_the_lists_and_its_messages_are_found(self):
        if not os.path.exists(IMPORT):
            self.skipTest("no maildig-import in %s" % BUILD)
        banner = b"Produced by Qmail...".ljust(128, b" ")
        messages = banner + b"".join([
            in_conference(record(lines("nothing here"), subject="Welcome", sender="SYSOP"), 1),
            in_conference(record(lines("the first line", "a needle in the packet"), subject="Packet news",
                                 sender="ALICE", to="BOB", date="03-04-95", time="21:09"), 2),
        ])
        packet = os.path.normpath(self.dir) + ".qwk"
        with zipfile.ZipFile(packet, "w") as z:
            z.writestr("CONTROL.DAT", control_dat("Far Away BBS", "FARAWAY", [(1, "Main Board"), (2, "News")]))
            z.writestr("MESSAGES.DAT", messages)
        self.addCleanup(os.unlink, packet)

        done = subprocess.run([IMPORT, packet], cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("News", done.stdout)

        t = self.open(term="xterm-256color")
        t.wait_row(23, "File MAILDIG.SCR not found.")
        t.wait_cursor(15, 0)
        t.keys("Tab")
        t.wait_row(23, "Far_Away_BBS ")
        t.wait_row(2, "FARAWAY ", 12)
        t.keys("Enter")
        t.wait_row(23, "Main_Board ")
        t.keys("Down")
        t.wait_row(23, "News ")
        t.keys("Enter")
        t.wait_cursor(15, 0)
        t.text("needle")
        t.keys("F10")
        t.wait_row(23, "Record    1 of    1")
        self.assertEqual(t.row(3)[12:37], "Packet news".ljust(25))
        self.assertEqual(t.row(3)[50:58], "03-04-95")
        self.assertEqual(t.row(4)[12:37], "ALICE".ljust(25))
        self.assertEqual(t.row(7)[1:79], "a needle in the packet".ljust(78))


if __name__ == "__main__":
    unittest.main()
