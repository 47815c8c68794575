"""maildig-search run again and again while maildig-import appends a large packet to the base: every
search succeeds without a word on standard error, and no search counts fewer messages than the one
before it; the last counts every message."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import control_dat, lines, record  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
IMPORT = os.path.abspath(os.path.join(BUILD, "maildig-import"))
SEARCH = os.path.abspath(os.path.join(BUILD, "maildig-search"))
DEADLINE = float(os.environ.get("E2E_DEADLINE", "10")) * 12

CONFERENCES = [(0, "Main"), (1, "Chat")]


def in_conference(data, number):
    return data[:123] + bytes([number & 0xFF, number >> 8]) + data[125:]


def write_packet(path, first, count):
    """An unpacked packet of `count` messages numbered from `first`, alternating between the conferences."""
    os.makedirs(path)
    with open(os.path.join(path, "CONTROL.DAT"), "wb") as f:
        f.write(control_dat("Busy BBS", "BUSY", CONFERENCES))
    with open(os.path.join(path, "MESSAGES.DAT"), "wb") as f:
        f.write(b"Produced by a test".ljust(128))
        for n in range(first, first + count):
            text = lines("Message %d about the quick brown fox" % n, "x" * (n % 700))
            f.write(in_conference(record(text, number=n, subject="Fox %d" % n), n % 2))


def total(output):
    for line in output.splitlines():
        if line.startswith("total\t"):
            return int(line.split("\t")[1])
    return 0


class ImportWhileSearchingTest(unittest.TestCase):
    def test_searches_during_an_import_never_fail_nor_count_fewer(self):
        with tempfile.TemporaryDirectory() as root:
            base = os.path.join(root, "base")
            os.makedirs(base)
            write_packet(os.path.join(root, "first"), 1, 500)
            write_packet(os.path.join(root, "second"), 501, 150000)
            done = subprocess.run([IMPORT, os.path.join(root, "first")], cwd=base, capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)

            importer = subprocess.Popen([IMPORT, os.path.join(root, "second")], cwd=base,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            counts = []
            started = time.monotonic()
            while True:
                finished = importer.poll() is not None
                search = subprocess.run([SEARCH, "-C", base, "-c", "fox"], capture_output=True, text=True, timeout=60)
                self.assertEqual(search.returncode, 0, search.stderr)
                self.assertEqual(search.stderr, "")
                counts.append(total(search.stdout))
                if finished:
                    break
                self.assertLess(time.monotonic() - started, DEADLINE, "the import did not end")
            errors = importer.stderr.read()
            importer.stderr.close()
            self.assertEqual(importer.wait(), 0, errors)
            self.assertEqual(counts, sorted(counts))
            self.assertEqual(counts[-1], 150500)
            # Searches that saw the import under way.
            self.assertGreater(len([c for c in counts if 500 < c < 150500]), 0, counts)


if __name__ == "__main__":
    unittest.main()
