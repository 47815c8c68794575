"""maildig-search, the real binary: its listing and counts, exit statuses and error texts, and the
expression read as the search field reads it."""

import email
import email.policy
import mailbox
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import lines, record  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
SEARCH = os.path.abspath(os.path.join(BUILD, "maildig-search"))


class MaildigSearchTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="maildig-search-")
        messages = [
            record(lines("nothing to see"), subject="Unrelated"),
            record(lines("a cat and a dog", "end"), subject="Pets", sender="ALICE SMITH", date="12-31-93",
                   time="23:59"),
            record(b"", subject="Empty"),
            record(lines("the cat only") + b"\0dog", subject=b"Caf\x82 \x09tab\0\0", sender="BOB"),
            record(lines("cr\x8ame br\x96l\x82e", "start"), subject="Dessert"),
        ]
        self.file = self.path("conf")
        with open(self.file, "wb") as f:
            f.write(b"".join(messages))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_search(self, *args):
        result = subprocess.run([SEARCH] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=60)
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def test_lists_the_matches_in_file_order(self):
        status, out, err = self.run_search(self.file, "cat")
        self.assertEqual((status, err), (0, ""))
        # Offset, date, time, sender, subject; trailing blanks (and NULs) left out, CP437 in UTF-8, and a
        # tab byte of the header shown as its glyph so that the fields stay apart.
        self.assertEqual(out, "256\t12-31-93\t23:59\tALICE SMITH\tPets\n"
                              "640\t01-02-94\t12:34\tBOB\tCaf\u00e9 \u25cbtab\n")

    def test_counts(self):
        cases = [
            ("cat", "2\n", 0),
            ("cat&dog", "1\n", 0),   # the dog behind the NUL of the fourth text is not seen
            ("!cat", "3\n", 0),
            ("", "5\n", 0),          # the empty expression matches every message, the empty text too
            ("fish", "0\n", 1),
            ("Cat", "0\n", 1),       # letter case matters
            ("dog&end", "1\n", 0),
            ("Pets", "0\n", 1),      # headers are not searched
        ]
        for expression, count, status in cases:
            with self.subTest(expression=expression):
                self.assertEqual(self.run_search("-c", self.file, expression), (status, count, ""))

    def test_nothing_listed_when_nothing_matches(self):
        self.assertEqual(self.run_search(self.file, "fish"), (1, "", ""))

    def test_expression_read_as_the_search_field(self):
        cases = [
            ("cat   ", "2\n"),            # trailing blanks trimmed
            ("a dog", "1\n"),
            ("a  dog", "0\n"),            # blanks are term text, each of them
            ("cr\u00e8me br\u00fbl\u00e9e", "1\n"),  # UTF-8 taken as the CP437 bytes
            ("dog\u03c0end", "1\n"),      # pi is the line-end byte 0xE3
            ("(cat)&(dog)", "1\n"),
            ("x" * 63 + "   ", "0\n"),    # 63 characters with trailing blanks fit the field
        ]
        for expression, count in cases:
            with self.subTest(expression=expression):
                self.assertEqual(self.run_search("-c", self.file, expression)[1], count)
        with open(self.path("cp437"), "wb") as f:
            f.write(record(lines("caf\x82")))
        # Bytes that are not UTF-8 are CP437 bytes as they stand.
        result = subprocess.run([SEARCH.encode(), b"-c", self.path("cp437").encode(), b"caf\x82"],
                                stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(result.stdout, b"1\n")

    def test_errors(self):
        os.mkdir(self.path("directory"))
        os.mkfifo(self.path("fifo"))
        with open(self.path("unreadable"), "wb") as f:
            f.write(record(lines("cat")))
        os.chmod(self.path("unreadable"), 0)
        missing = "maildig-search: %s: No such file or directory\n" % self.path("missing")
        parentheses = "maildig-search: Search String Parentheses do not match.\n"
        cases = [
            ([self.path("missing"), "cat"], missing),
            (["nosuchfile", "lighthouse"], "maildig-search: nosuchfile: No such file or directory\n"),
            # without waiting for a writer
            ([self.path("fifo"), "cat"], "maildig-search: %s: not a regular file\n" % self.path("fifo")),
            ([self.file + "/x", "cat"], "maildig-search: %s/x: Not a directory\n" % self.file),
            ([self.file, "(cat"], parentheses),
            ([self.file, "cat)"], parentheses),
            ([self.path("missing"), "(cat"], missing),  # the file is told first, as in the program
            ([self.file, "\u20ac"], "maildig-search: the expression holds '\u20ac' (U+20AC), which code page 437 "
                                   "lacks\n"),
        ]
        if os.geteuid() != 0:  # root reads any file
            cases.append(([self.path("unreadable"), "cat"],
                          "maildig-search: %s: Permission denied\n" % self.path("unreadable")))
        for args, text in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_search(*args), (2, "", text))
        # A directory is searched for the packets in it: this one holds none.
        self.assertEqual(self.run_search(self.path("directory"), "cat"), (1, "", ""))
        for args in ([], [self.file], ["-x", self.file, "cat"]):
            with self.subTest(args=args):
                status, out, err = self.run_search(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("usage: maildig-search [-c] FILE EXPRESSION", err)
        # What getopt refuses it says itself, naming the program however it was started.
        self.assertEqual(self.run_search("--json=1", self.file, "cat"),
                         (2, "", "maildig-search: option '--json' doesn't allow an argument\n"
                                 "usage: maildig-search [-c] FILE EXPRESSION\n"
                                 "       maildig-search [OPTION]... [FILE]... [EXPRESSION]\n"
                                 "       maildig-search [OPTION]... -e EXPRESSION... | -f FILE... [FILE]...\n"
                                 "Try 'maildig-search --help' for more information.\n"))

    def test_the_mbox_read_back_by_pythons_mailbox(self):
        with open(self.path("blanks"), "wb") as f:
            f.write(record(lines("first", "", "  indented") + b"  ", subject="  Re: modem", sender="  BOB"))
        status, out, _ = self.run_search("--mbox", self.path("blanks"), "")
        self.assertEqual(status, 0)
        with open(self.path("out.mbox"), "w", encoding="utf-8") as f:
            f.write(out)
        box = mailbox.mbox(self.path("out.mbox"),
                           factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
        [message] = list(box)
        box.close()
        # Blanks that begin a header's value are kept, though readers drop those after the colon.
        self.assertEqual(message["Subject"], "  Re: modem")
        self.assertEqual(message["From"].addresses[0].display_name, "  BOB")
        self.assertEqual(message.get_content(), "first\n\n  indented\n")

    def test_lines_too_long_for_8bit_go_into_the_mbox_as_quoted_printable(self):
        text = ["x" * 2000, "caf\x82 " * 300, "From the start " * 80, ">From " + "y" * 1000 + "  ", "= and =3D", ""]
        with open(self.path("long"), "wb") as f:
            f.write(record(lines(*text), subject="\x82" * 25, sender="REN\x90") + record(lines("short")))
        status, out, _ = self.run_search("--mbox", self.path("long"), "")
        self.assertEqual(status, 0)
        for line in out.split("\n"):
            self.assertLessEqual(len(line.encode()), 998)
            if "=?" in line:
                self.assertLessEqual(len(line), 76, line)
        # The subject's encoded words are folded onto a second line to stay within 76 characters.
        self.assertRegex(out, r"\nSubject: =\?UTF-8\?B\?[^\n]*\n =\?UTF-8\?B\?")
        with open(self.path("out.mbox"), "w", encoding="utf-8") as f:
            f.write(out)
        box = mailbox.mbox(self.path("out.mbox"),
                           factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
        long, short = list(box)
        box.close()
        self.assertEqual(long["Content-Transfer-Encoding"], "quoted-printable")
        self.assertEqual(long.get_content(), "\n".join(t.replace("\x82", "\u00e9") for t in text) + "\n")
        self.assertEqual(str(long["Subject"]), "\u00e9" * 25)
        self.assertEqual(short["Content-Transfer-Encoding"], "8bit")
        self.assertEqual(short.get_content(), "short\n")

    def test_an_expression_that_looks_like_an_option(self):
        with open(self.path("dash"), "wb") as f:
            f.write(record(lines("a -c b")))
        self.assertEqual(self.run_search("-c", "--", self.path("dash"), "-c"), (0, "1\n", ""))

    def test_every_match_of_more_than_the_program_keeps(self):
        # 10001 matches, one more than the program's list keeps, and a last message that does not match
        # but replies to the last match.
        count = 10001
        with open(self.path("many"), "wb") as f:
            f.write(b"".join(record(lines("cat"), subject="S%d" % n, number=n) for n in range(1, count + 1)))
            f.write(record(lines("dog"), subject="Reply", number=count + 1, reference=count))

        def offsets(out):
            return [int(line.split("\t")[0]) for line in out.splitlines()]

        def subjects(out):
            return [line[len("Subject: "):] for line in out.splitlines() if line.startswith("Subject: ")]

        def jq(out):
            r = subprocess.run(["jq", "-s", "-r", ".[] | .number"], input=out, stdout=subprocess.PIPE, text=True,
                               timeout=60, check=True)
            return [int(n) for n in r.stdout.split()]

        def mbox(out):
            with open(self.path("out.mbox"), "w", encoding="utf-8") as f:
                f.write(out)
            box = mailbox.mbox(self.path("out.mbox"))
            found = [m["Subject"] for m in box]
            box.close()
            return found

        last = (count - 1) * 256
        # Each output, what is read of its matches, and their number, first and last.
        cases = [
            (["-c"], lambda out: [int(out)] * int(out), count, count, count),
            (["-c", "--thread"], lambda out: [int(out)] * int(out), count + 1, count + 1, count + 1),
            (["-l"], str.splitlines, 1, self.path("many"), self.path("many")),
            ([], offsets, count, 0, last),
            (["--thread"], offsets, count + 1, 0, last + 256),
            (["-p"], subjects, count, "S1", "S%d" % count),
            (["--json"], jq, count, 1, count),
            (["--mbox"], mbox, count, "S1", "S%d" % count),
            (["--mbox", "--thread"], mbox, count + 1, "S1", "Reply"),
        ]
        for options, read, number, first, final in cases:
            with self.subTest(options=options):
                status, out, err = self.run_search(*options, self.path("many"), "cat")
                self.assertEqual((status, err), (0, ""))
                found = read(out)
                self.assertEqual((len(found), found[0], found[-1]), (number, first, final))

    def test_a_large_file_in_pieces_gives_the_output_of_one_worker(self):
        # 72 MiB, searched in pieces of 16 MiB: records of many sizes, replies, dates that do not parse,
        # header-only records, text blocks that are copies of headers, and one count that passes over a
        # whole piece and more.
        rng = random.Random(7)
        words = ["cat", "dog", "modem", "the", "12", "zmodem", "sale"]
        parts = []
        for n in range(1, 3001):
            text = lines(*(" ".join(rng.choice(words) for _ in range(rng.randint(0, 40)))
                           for _ in range(rng.randint(0, 30))))
            if n % 17 == 0:
                text = text.ljust(len(text) + 127 - (len(text) + 127) % 128, b" ") + record(b"cat", count="40")[:128]
            parts.append(record(text, subject="S%d" % n, number=n, reference=n - 1 if n % 5 == 0 else None,
                                date="13-45-94" if n % 11 == 0 else "01-%02d-94" % (n % 28 + 1)))
            if n % 97 == 0:
                parts.append(record(b"", count="1"))
        chunk = b"".join(parts)
        big = self.path("big")
        with open(big, "wb") as f:
            while f.tell() < 20 << 20:
                f.write(chunk)
            f.write(record(lines("the cat that passes over"), count="250000"))
            while f.tell() < 72 << 20:
                f.write(chunk)
        for mode in ([], ["-c"], ["-l"], ["-p"], ["--json"], ["--json", "-p"], ["--mbox"], ["--thread"],
                     ["--mbox", "--thread"], ["--since", "1994-01-10"], ["-l", "--since", "1994-01-10"]):
            with self.subTest(mode=mode):
                one = self.run_search("-j", "1", *mode, big, "cat&!zmodem|sale")
                self.assertEqual(one[0], 0)
                self.assertGreater(len(one[1]), 0)
                for _ in range(2):
                    self.assertTrue(self.run_search("-j", "8", *mode, big, "cat&!zmodem|sale") == one,
                                    "-j 8 differs from -j 1")

    def test_help(self):
        status, out, err = self.run_search("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith("usage: maildig-search [-c] FILE EXPRESSION\n"))
        for rule in ("& (and)", "| (or)", "grouped from the right", "parentheses", "every match is listed",
                     "Exit status"):
            self.assertIn(rule, out)
        # A help or version that cannot be written is an error, as in every GNU program.
        for option in ("--help", "--version"):
            with open("/dev/full", "w") as full:
                r = subprocess.run([SEARCH, option], stdout=full, stderr=subprocess.PIPE, text=True, timeout=60)
            self.assertEqual((r.returncode, r.stderr), (2, "maildig-search: standard output: No space left on device\n"))


if __name__ == "__main__":
    unittest.main()
