"""Nothing is written: a whole session runs under strace, and neither the system calls it makes nor the
directory it ran in show a byte written to disk, a file created, renamed or removed."""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402
from tmuxterm import MAILDIG, TerminalTestCase  # noqa: E402

STRACE = shutil.which("strace")
# Every call that changes the file system; any of them in the log is a failure, whatever its result.
CHANGING = {"creat", "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir", "mkdir", "mkdirat",
            "link", "linkat", "symlink", "symlinkat", "truncate", "ftruncate", "fallocate", "mknod", "mknodat",
            "chmod", "fchmod", "fchmodat", "chown", "fchown", "lchown", "fchownat", "utime", "utimes",
            "utimensat", "futimesat", "setxattr", "lsetxattr", "fsetxattr", "removexattr", "lremovexattr",
            "fremovexattr", "memfd_create"}
WRITING = {"write", "writev", "pwrite64", "pwritev", "pwritev2", "sendfile", "copy_file_range", "splice"}
OPEN_FOR_WRITING = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE")
CALL = re.compile(r"^(?:\[pid +\d+\] )?(?:\d+ +)?([a-z0-9_]+)\((.*)$")


def strace_works():
    if STRACE is None:
        return False
    r = subprocess.run([STRACE, "-f", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return r.returncode == 0


def tree(root):
    """Every name under root with its kind, mode, size, modification time and the digest of its bytes."""
    out = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            st = os.lstat(path)
            digest = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            out[os.path.relpath(path, root)] = (st.st_mode, st.st_size, st.st_mtime_ns, digest)
    return out


def screen_file():
    """A 7-byte header and 25 rows of character and attribute pairs: a frame in white on blue."""
    cells = []
    for r in range(25):
        for c in range(80):
            edge = r in (1, 22) or c in (0, 79)
            cells.append(bytes([0xCD if r in (1, 22) else 0xBA if edge else 0x20, 0x1F if edge else 0x07]))
    return b"\x00" * 7 + b"".join(cells)


@unittest.skipUnless(strace_works(), "strace cannot trace processes here (ptrace not permitted)")
class NoWriteTest(TerminalTestCase):
    def test_a_whole_session_writes_nothing(self):
        self.write("maildig.scr", screen_file())
        self.write("config.qwk", config([
            ("BOARDS\\", "BBS1", "First_board", [("CONF1", "Main"), ("CONF2", "Second")]),
            ("BOARDS\\", "BBS2", "Second_board", [("OTHER", "Other")]),
        ]))
        self.write("boards/bbs1/conf1", b"".join([
            record(lines(*["line %d needle" % i for i in range(40)]), subject="Long one"),
            record(lines("short needle", "and a haystack"), subject="Short one"),
        ]))
        self.write("boards/bbs1/conf2", record(lines("a haystack only"), subject="Hay"))
        self.write("boards/bbs2/other", record(lines("elsewhere"), subject="Away"))
        before = tree(self.dir)

        fd, log = tempfile.mkstemp(prefix="maildig-strace-")
        os.close(fd)
        self.addCleanup(os.unlink, log)
        traced = "%file," + ",".join(sorted(WRITING | CHANGING - {"memfd_create"})) + ",memfd_create"
        # A leak check cannot run under ptrace; in a sanitizer build it would end the traced program.
        sanitizer = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        t = self.open(program=STRACE, args=["-f", "-y", "-qq", "-E", "ASAN_OPTIONS=" + sanitizer,
                                            "-e", "trace=" + traced, "-o", log, MAILDIG])
        t.wait_cursor(15, 0)

        # Searches: a match, no match, unbalanced parentheses; then paging and the match keys.
        for expression, status in [("needle", "Record    1 of    2"), ("absent", "No messages found."),
                                   ("(needle", "Search String Parentheses do not match."),
                                   ("needle|hay", "Record    1 of    2")]:
            t.keys("F5")
            t.text(expression)
            t.keys("F10")
            t.wait_row(23, status)
        for key, row, column, text in [("NPage", 6, 1, "line 15 needle"), ("End", 6, 1, "line 24 needle"),
                                       ("Home", 6, 1, "line 0 needle "), ("C-NPage", 3, 12, "Short one"),
                                       ("C-End", 6, 1, "short needle"), ("C-Home", 3, 12, "Long one")]:
            t.keys(key)
            t.wait_row(row, text, column)
        # The field help, then the key help window, each closed by a key.
        t.keys("F1")
        t.wait_row(23, "Enter word or phrase to locate.")
        t.keys("F1")
        t.wait_row(23, "Record    1 of    2")
        t.keys("F1")
        t.wait_row(1, "\u2554", 20)
        t.keys("Space")
        t.wait_for(lambda: "HELP" not in t.row(1), "the help window to close")
        # Both pick lists: the second board, then its conference; a search there.
        t.keys("Tab")
        t.wait_row(23, "First_board")
        t.keys("Down")
        t.wait_row(23, "Second_board")
        t.keys("Enter")
        t.wait_row(23, "Other")
        t.keys("Enter")
        t.wait_cursor(15, 0)
        t.keys("F5")
        t.text("elsewhere")
        t.keys("F10")
        t.wait_row(23, "Record    1 of    1")
        t.keys("Escape")
        self.assertSaneAfterExit(t)

        self.assertEqual(tree(self.dir), before, "the directory tree changed")
        calls, opened = self.read_log(log)
        self.assertTrue(any(name in ("open", "openat") and "config.qwk" in args for name, args in calls),
                        "the log shows the program's calls")
        problems = []
        for name, args in calls:
            if name in CHANGING:
                problems.append("%s(%s" % (name, args))
            elif name in ("open", "openat", "openat2") and OPEN_FOR_WRITING.search(args):
                problems.append("%s(%s" % (name, args))
            elif name in WRITING and not re.match(r"\d+</dev/(pts/\d+|tty\w*)>", args):
                problems.append("%s(%s" % (name, args))
        self.assertEqual(problems, [])
        outside = sorted(p for p in opened if p.startswith("/") and not p.startswith(self.dir))
        # The files that the terminal library and the C library read, named for whoever runs the test.
        sys.stderr.write("read outside the session's directory: %s\n" % ", ".join(outside))

    def read_log(self, log):
        calls, opened = [], set()
        with open(log, errors="replace") as f:
            for line in f:
                m = CALL.match(line.strip())
                if not m:
                    continue
                name, args = m.groups()
                calls.append((name, args))
                path = re.match(r'(?:AT_FDCWD(?:<[^>]*>)?|\d+<[^>]*>), "([^"]*)"', args) or re.match(r'"([^"]*)"', args)
                if name in ("open", "openat") and path and "= -1" not in args:
                    opened.add(path.group(1))
        return calls, opened


if __name__ == "__main__":
    unittest.main()
