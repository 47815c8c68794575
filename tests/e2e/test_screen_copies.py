"""Which maildig.scr paints the form: the start directory's own copy, else the one that came with the
program (installed under PREFIX/share/maildig, found from the program even when the installation has
been moved, or the build tree's beside the program); the status text only when there is none."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import control_dat, lines, record  # noqa: E402
from tmuxterm import BUILT_MAILDIG, MAILDIG, TerminalTestCase  # noqa: E402

BUILD = os.path.abspath(os.environ.get("MAILDIG_BUILD", os.path.dirname(BUILT_MAILDIG)))
NO_SCREEN_FILE = "File MAILDIG.SCR not found."


class ScreenCopiesTest(TerminalTestCase):
    def import_packet(self, importer):
        """Makes the test directory as a new user would: maildig-import of a packet, nothing else."""
        packet = tempfile.mkdtemp(prefix="maildig-packet-")
        self.addCleanup(shutil.rmtree, packet, True)
        with open(os.path.join(packet, "CONTROL.DAT"), "wb") as f:
            f.write(control_dat("Fresh BBS", "FRESH", [(0, "Main")]))
        with open(os.path.join(packet, "MESSAGES.DAT"), "wb") as f:
            f.write(b"Produced by a test".ljust(128) + record(lines("hello")))
        done = subprocess.run([importer, packet], cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["boards", "config.qwk", "maildig-import.db"])

    def assert_painted_form(self, t):
        t.wait_cursor(15, 0)
        t.wait_row(0, "    Search for ")
        self.assertEqual(t.row(2)[6:12], "Board ")
        self.assertNotIn(NO_SCREEN_FILE, t.row(23))

    def test_an_imported_directory_shows_the_form_from_the_build_tree(self):
        self.import_packet(os.path.join(BUILD, "maildig-import"))
        self.assert_painted_form(self.open(program=BUILT_MAILDIG))

    def test_an_installed_and_then_moved_program_finds_its_own_copy(self):
        root = tempfile.mkdtemp(prefix="maildig-prefix-")
        self.addCleanup(shutil.rmtree, root, True)
        installed = os.path.join(root, "installed")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", installed], check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        moved = os.path.join(root, "moved")
        os.rename(installed, moved)
        self.import_packet(os.path.join(moved, "bin", "maildig-import"))
        self.assert_painted_form(self.open(program=os.path.join(moved, "bin", "maildig")))

    def test_the_start_directory_copy_wins_and_without_any_the_status_shows(self):
        self.write("config.qwk", "0\r\n")
        self.write("maildig.scr", b"HEADER!" + b"S\x1e" * 80 * 24)
        t = self.open(program=BUILT_MAILDIG)
        t.wait_cursor(15, 0)
        self.assertEqual(t.row(1), "S" * 80)
        self.assertEqual({(c.fg, c.bg) for c in t.cells(1)}, {(14, 1)})
        os.unlink(os.path.join(self.dir, "maildig.scr"))
        t = self.open()  # a copy of the program with no screen file near it
        t.wait_row(23, NO_SCREEN_FILE)
        self.assertEqual(t.row(1), " " * 80)


if __name__ == "__main__":
    unittest.main()
