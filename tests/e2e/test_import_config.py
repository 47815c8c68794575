"""config.qwk read alike by maildig-import and the programs that search the base: an entry whose tokens
hold a NUL byte is the entry the import finds for its packet's conference, so that a search of the whole
base with maildig-search lists each imported message once."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import control_dat, lines, record  # noqa: E402
from test_import import in_conference  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
IMPORT = os.path.abspath(os.path.join(BUILD, "maildig-import"))
SEARCH = os.path.abspath(os.path.join(BUILD, "maildig-search"))

SUBJECTS = ["First news", "Second news"]


def run(program, args, cwd):
    done = subprocess.run([program] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def config_bytes(base, directory, file_name):
    """One board of packet FAR with its conference 1 listed, each token on a line of its own."""
    return b"\r\n".join([b"1", base, directory, b"Far_BBS", b"1", file_name, b"Main", b""])


class NulInTokenTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="maildig-config-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.packet = os.path.join(self.dir, "far.qwk")
        messages = b"Produced by a mail door".ljust(128, b" ") + b"".join(
            in_conference(record(lines("news number %d" % n), subject=subject, sender="SYSOP"), 1)
            for n, subject in enumerate(SUBJECTS))
        with zipfile.ZipFile(self.packet, "w") as z:
            z.writestr("CONTROL.DAT", control_dat("Far BBS", "FAR", [(1, "Main")]))
            z.writestr("MESSAGES.DAT", messages)

    def test_the_entry_is_found_and_each_message_listed_once(self):
        cases = [
            ("in the conference's file name", config_bytes(b"boards/", b"FAR", b"C0001.MSG\0old")),
            ("in the board directory", config_bytes(b"boards/", b"FAR\0x", b"C0001.MSG")),
            ("in the base directory", config_bytes(b"boards/\0x", b"FAR", b"C0001.MSG")),
        ]
        for name, config in cases:
            with self.subTest(name):
                base = os.path.join(self.dir, "base")
                shutil.rmtree(base, ignore_errors=True)
                os.mkdir(base)
                with open(os.path.join(base, "config.qwk"), "wb") as f:
                    f.write(config)
                for already in (0, 2):
                    status, out, err = run(IMPORT, [self.packet], base)
                    self.assertEqual((status, err), (0, ""))
                    self.assertIn("boards/FAR/C0001.MSG  %d added" % (2 - already), out)
                    # The conference is listed already: config.qwk is left as it is.
                    with open(os.path.join(base, "config.qwk"), "rb") as f:
                        self.assertEqual(f.read(), config)
                    status, out, err = run(SEARCH, ["--json", ""], base)
                    self.assertEqual((status, err), (0, ""))
                    found = [json.loads(line) for line in out.splitlines()]
                    self.assertEqual([(m["subject"], m["board"], m["conference"], m["file"]) for m in found],
                                     [(s, "Far_BBS", "Main", "boards/FAR\\C0001.MSG") for s in SUBJECTS])


if __name__ == "__main__":
    unittest.main()
