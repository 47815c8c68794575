"""maildig-search over the whole message base of config.qwk, the real binary: the conferences chosen,
their names in the output, missing ones and grep's exit statuses, workers that change nothing in the
output, every match of conferences that hold many, header filters, and the outputs read by a JSON
parser and a mail client."""

import email
import email.policy
import json
import mailbox
import os
import pty
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
SEARCH = os.path.abspath(os.path.join(BUILD, "maildig-search"))

# Bytes that must never reach a terminal from a message: C0 controls but tab and line feed, and DEL.
CONTROL = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f]")

# Two boards as DOS writes them; the files lie in lower case below the base directory.
BOARDS = [
    ("MAIL\\", "RETRO", "Retro_BBS", [("GENERAL.MSG", "General"), ("TECH.MSG", "Tech"), ("GONE.MSG", "Gone"),
                                      ("DIR.MSG", "Dir")]),
    ("MAIL\\", "STAR", "Star_BBS", [("CHAT.MSG", "Chat")]),
]
FILES = {
    "mail/retro/general.msg": [
        record(lines("a cat and a dog"), subject="Pets", sender="ALICE", date="12-31-93", time="23:59"),
        record(lines("no pets here"), subject="Quiet", sender="BOB", date="01-15-94"),
        record(lines("the cat"), subject="Cat", sender="Jim-Bob", date="13-45-94"),
    ],
    "mail/retro/tech.msg": [record(lines("cat fixes modems"), subject="Modems", sender="SYSOP", to="BOB",
                                   date="02-01-94")],
    "mail/star/chat.msg": [record(lines("dog days"), subject="Summer", sender="bob", date="02-01-94")],
}


def run(args, cwd, env=None):
    result = subprocess.run([SEARCH] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                            env=env)
    return result.returncode, result.stdout, result.stderr.decode("utf-8")


class BaseTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="maildig-base-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write_base(self, boards, files, directory=None):
        base = directory or self.dir
        with open(os.path.join(base, "config.qwk"), "w", newline="", encoding="latin-1") as f:
            f.write(config(boards))
        for path, messages in files.items():
            os.makedirs(os.path.dirname(os.path.join(base, path)), exist_ok=True)
            with open(os.path.join(base, path), "wb") as f:
                f.write(b"".join(messages))

    def search(self, *args):
        status, out, err = run(list(args), self.dir)
        return status, out.decode("utf-8"), err


class WholeBaseTest(BaseTestCase):
    def setUp(self):
        super().setUp()
        self.write_base(BOARDS, FILES)
        os.makedirs(os.path.join(self.dir, "mail/retro/dir.msg"))

    def test_lists_every_conference_in_order_and_names_those_it_cannot_search(self):
        status, out, err = self.search("cat")
        self.assertEqual(status, 2)  # a conference could not be searched, though others matched
        self.assertEqual(out, "Retro_BBS\tGeneral\t0\t12-31-93\t23:59\tALICE\tPets\n"
                              "Retro_BBS\tGeneral\t512\t13-45-94\t12:34\tJim-Bob\tCat\n"
                              "Retro_BBS\tTech\t0\t02-01-94\t12:34\tSYSOP\tModems\n")
        self.assertEqual(err, "maildig-search: MAIL\\RETRO\\GONE.MSG (Retro_BBS, Gone): No such file or directory\n"
                              "maildig-search: MAIL\\RETRO\\DIR.MSG (Retro_BBS, Dir): Is a directory\n")

    def test_boards_and_conferences_chosen_by_name_and_the_exit_statuses(self):
        cases = [
            (["--board", "star", "dog"], 0, "Star_BBS\tChat\t0\t02-01-94\t12:34\tbob\tSummer\n", ""),
            (["--board", "Star_BBS", "fish"], 1, "", ""),
            (["--conference", "general", "--conference", "TECH.MSG", "-c", "cat"], 0,
             "Retro_BBS\tGeneral\t2\nRetro_BBS\tTech\t1\ntotal\t3\n", ""),
            (["--board", "retro", "--conference", "Chat", "dog"], 2, "",
             "maildig-search: --conference Chat: no such conference on the boards chosen\n"),
            (["--board", "Fido", "dog"], 2, "", "maildig-search: --board Fido: no such board in config.qwk\n"),
            (["--conference", "gone", "cat"], 2, "",
             "maildig-search: MAIL\\RETRO\\GONE.MSG (Retro_BBS, Gone): No such file or directory\n"),
            (["--conference", "chat", "(dog"], 2, "", "maildig-search: Search String Parentheses do not match.\n"),
            (["-l", "--board", "retro", "dog"], 2, "Retro_BBS\tGeneral\n", None),
            (["-l", "--board", "retro", "--conference", "general", "--conference", "tech", "modems"], 0,
             "Retro_BBS\tTech\n", ""),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                got = self.search(*args)
                self.assertEqual(got[:2], (status, out))
                if err is not None:
                    self.assertEqual(got[2], err)

    def test_options_before_between_and_after_the_operands(self):
        elsewhere = tempfile.mkdtemp(prefix="maildig-cwd-")
        self.addCleanup(shutil.rmtree, elsewhere)
        star = "Star_BBS\tChat\t0\t02-01-94\t12:34\tbob\tSummer\n"
        cases = [
            (["dog", "--board", "star"], star),
            (["--board", "star", "dog"], star),
            (["-C", self.dir, "DOG", "-i", "--board=star"], star),
            (["-C", self.dir, "--board", "star", "DOG", "-i"], star),
            (["mail/star/chat.msg", "-c", "dog"], "1\n"),
            (["-c", "mail/star/chat.msg", "dog"], "1\n"),
            (["mail/star/chat.msg", "dog", "-c", "-C", self.dir], "1\n"),
            (["-l", "--", "mail/star/chat.msg", "dog"], "mail/star/chat.msg\n"),
        ]
        for args, out in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args, elsewhere if self.dir in args else self.dir),
                                 (0, out.encode(), ""))
        # After --, a word that begins with a minus sign is an operand.
        with open(os.path.join(self.dir, "dash.msg"), "wb") as f:
            f.write(record(lines("a -i b")))
        self.assertEqual(self.search("dash.msg", "-c", "--", "-i"), (0, "1\n", ""))
        self.assertEqual(self.search("dash.msg", "-c", "A -I B", "-i"), (0, "1\n", ""))  # before --, an option

    def test_file_written_as_the_outputs_write_it(self):
        listed = self.search("--json", "--conference", "tech", "cat")[1]
        written = json.loads(listed)["file"]
        self.assertEqual(written, "MAIL\\RETRO\\TECH.MSG")
        elsewhere = tempfile.mkdtemp(prefix="maildig-cwd-")
        self.addCleanup(shutil.rmtree, elsewhere)
        # Backslashes, and letter case that differs from the disk's, from the current directory or from -C DIR.
        for file in [written, "Mail/Retro/Tech.Msg", "mail\\RETRO/tech.MSG", self.dir + "\\MAIL\\RETRO\\TECH.MSG"]:
            for args, cwd in [(["-c", file, "cat"], self.dir), (["-C", self.dir, "-c", file, "cat"], elsewhere)]:
                with self.subTest(args=args):
                    self.assertEqual(run(args, cwd), (0, b"1\n", ""))
        # What the outputs name is FILE as written.
        self.assertEqual(json.loads(self.search("--json", written, "cat")[1])["file"], written)
        self.assertEqual(self.search("-c", "MAIL\\RETRO\\NONE.MSG", "cat"),
                         (2, "", "maildig-search: MAIL\\RETRO\\NONE.MSG: No such file or directory\n"))

    def test_header_filters_without_an_expression_and_dates(self):
        cases = [
            # Substrings without regard to case: BOB, Jim-Bob and bob.
            (["-c", "--from", "bob"], "Retro_BBS\tGeneral\t2\nRetro_BBS\tTech\t0\nStar_BBS\tChat\t1\ntotal\t3\n"),
            (["-c", "--to", "bob", "--subject", "MODEM"], "Retro_BBS\tGeneral\t0\nRetro_BBS\tTech\t1\n"
                                                        "Star_BBS\tChat\t0\ntotal\t1\n"),
            # Both days included, in either form.
            (["-c", "--since", "1994-01-15", "--until", "02-01-94"],
             "Retro_BBS\tGeneral\t1\nRetro_BBS\tTech\t1\nStar_BBS\tChat\t1\ntotal\t3\n"),
            (["-c", "--until", "1993-12-31", "cat"], "Retro_BBS\tGeneral\t1\nRetro_BBS\tTech\t0\n"
                                                   "Star_BBS\tChat\t0\ntotal\t1\n"),
        ]
        for args, out in cases:
            with self.subTest(args=args):
                status, got, err = self.search("--board", "retro", "--board", "star", "--conference", "general",
                                               "--conference", "tech", "--conference", "chat", *args)
                self.assertEqual((status, got), (0, out))
        # The header date 13-45-94 does not parse: it never matches a date filter, and one warning says so.
        status, _, err = self.search("--conference", "general", "--since", "1980-01-01")
        self.assertEqual((status, err), (0, "maildig-search: 1 message has a header date that does not parse, "
                                            "and no date filter passed it\n"))

    def test_the_directory_of_config_qwk(self):
        elsewhere = tempfile.mkdtemp(prefix="maildig-cwd-")
        try:
            self.assertEqual(run(["-C", self.dir, "--board", "star", "-c", "dog"], elsewhere)[:2],
                             (0, b"Star_BBS\tChat\t1\ntotal\t1\n"))
            # FILE is found from the same directory.
            self.assertEqual(run(["-C", self.dir, "-c", "mail/star/chat.msg", "dog"], elsewhere)[:2], (0, b"1\n"))
            status, out, err = run(["dog"], elsewhere)
            self.assertEqual((status, out), (2, b""))
            self.assertTrue(err.startswith("maildig-search: config.qwk: not in the current directory (-C DIR names "
                                           "another)\nusage: maildig-search [-c] FILE EXPRESSION\n"), err)
            self.assertEqual(run(["-C", elsewhere, "dog"], self.dir)[2],
                             "maildig-search: %s/config.qwk: cannot be opened\n" % elsewhere)
            self.assertEqual(run(["-C", "/nonexistent", "dog"], self.dir)[2],
                             "maildig-search: /nonexistent: No such file or directory\n")
            # An empty DIR is refused, not taken for the current directory.
            status, out, err = run(["-C", "", "dog"], self.dir)
            self.assertEqual((status, out), (2, b""))
            self.assertTrue(err.startswith("maildig-search: -C: the directory name is empty\nusage: "), err)
        finally:
            shutil.rmtree(elsewhere)

    def test_version_and_help(self):
        status, out, err = self.search("--version")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"^maildig-search \d+\.\d+\.\d+\n$")
        status, out, _ = self.search("--help")
        self.assertEqual(status, 0)
        for option in ("--board", "--conference", "-j", "--json", "--mbox", "--color", "--since", "-C"):
            self.assertIn(option, out)

    def test_ignore_case(self):
        with open(os.path.join(self.dir, "mail/star/chat.msg"), "ab") as f:
            f.write(record(lines("DOG \x80A\x8e \x87a\x84 \xe4")))
        cases = [
            ("dog", 2),
            ("\u00e7a\u00e4&\u03c3", 1),  # \u00c7A\u00c4 and \u00e7a\u00e4 are one word; \u03a3 and \u03c3 one letter
            ("ca", 0),                       # \u00c7 has its small letter, but is no C
        ]
        for expression, count in cases:
            with self.subTest(expression=expression):
                self.assertEqual(self.search("-i", "-c", "--board", "star", expression),
                                 (0 if count else 1, "Star_BBS\tChat\t%d\ntotal\t%d\n" % (count, count), ""))


class WorkersTest(BaseTestCase):
    def test_any_number_of_workers_gives_the_output_of_one(self):
        # 60 conferences of different sizes on three boards, named in DOS capitals over lower-case files,
        # so that the workers open files by the caseless lookup at the same time.
        rng = random.Random(13)
        words = ["cat", "dog", "modem", "From here", "caf\x82", "zmodem", "\x1b[31m", "lighthouse", "sale"]
        boards, files = [], {}
        for b in range(3):
            conferences = []
            for c in range(20):
                name = "C%02d.MSG" % c
                conferences.append((name, "Conf_%d_%d" % (b, c)))
                messages = []
                for n in range(rng.choice([0, 1, 5, 40, 300])):
                    text = lines(*(" ".join(rng.choice(words) for _ in range(rng.randint(0, 12)))
                                   for _ in range(rng.randint(0, 6))))
                    messages.append(record(text, subject="S%d" % n, sender=rng.choice(["BOB", "SUE"]),
                                           date="%02d-%02d-94" % (rng.randint(1, 12), rng.randint(1, 28))))
                files["base/b%d/c%02d.msg" % (b, c)] = messages
            boards.append(("BASE\\", "B%d" % b, "Board_%d" % b, conferences))
        self.write_base(boards, files)
        for mode in ([], ["-c"], ["-l"], ["-p", "--color=always"], ["--json", "-p"], ["--mbox"],
                     ["--from", "sue", "--since", "1994-06-01"]):
            with self.subTest(mode=mode):
                one = run(["-j", "1"] + mode + ["cat&!zmodem|sale"], self.dir)
                self.assertEqual(one[0], 0)
                self.assertGreater(len(one[1]), 0)
                for _ in range(3):
                    self.assert_same_run(run(["-j", "16"] + mode + ["cat&!zmodem|sale"], self.dir), one, "-j 16")

    def assert_same_run(self, many, one, label):
        """Told by the first byte that differs: a diff of outputs this large takes minutes."""
        if many != one:
            at = next((i for i, (a, b) in enumerate(zip(many[1], one[1])) if a != b), min(len(many[1]), len(one[1])))
            self.fail("%s gives status %d, standard error %r, and differs from -j 1 at byte %d: %r"
                      % (label, many[0], many[2][:200], at, many[1][at - 50:at + 50]))

    def test_every_match_of_each_conference_whatever_the_workers(self):
        # Conferences of more matches than the program keeps and than a worker hands over at a time,
        # among smaller ones; in More every third message does not match but replies to the one before.
        self.write_base([("BASE\\", "B", "Board", [("MANY", "Many"), ("FEW", "Few"), ("MORE", "More"),
                                                    ("NONE", "None")])],
                        {"base/b/many": [record(lines("cat"), number=n) for n in range(1, 10002)],
                         "base/b/few": [record(lines("cat"))] * 2,
                         "base/b/more": [record(lines("dog" if n % 3 == 0 else "cat"), number=n,
                                                reference=n - 1 if n % 3 == 0 else None) for n in range(1, 3001)],
                         "base/b/none": [record(lines("dog"))] * 5})
        self.assertEqual(self.search("-c", "cat"),
                         (0, "Board\tMany\t10001\nBoard\tFew\t2\nBoard\tMore\t2000\nBoard\tNone\t0\ntotal\t12003\n", ""))
        self.assertEqual(self.search("-c", "--thread", "cat"),
                         (0, "Board\tMany\t10001\nBoard\tFew\t2\nBoard\tMore\t3000\nBoard\tNone\t0\ntotal\t13003\n", ""))
        status, out, _ = self.search("cat")
        listed = [line.split("\t")[:3] for line in out.splitlines()]
        self.assertEqual((status, len(listed)), (0, 12003))
        self.assertEqual(listed[10000], ["Board", "Many", str(10000 * 256)])
        self.assertEqual(listed[10001], ["Board", "Few", "0"])
        self.assertEqual(listed[-1], ["Board", "More", str(2998 * 256)])
        for mode in ([], ["-c"], ["-l"], ["-p"], ["--json", "-p"], ["--mbox"], ["--thread"]):
            with self.subTest(mode=mode):
                one = run(["-j", "1"] + mode + ["cat"], self.dir)
                self.assert_same_run(run(["-j", "4"] + mode + ["cat"], self.dir), one, "-j 4")


# Messages whose headers and texts hold what a writer must escape or quote.
HOSTILE = [
    record(lines('say "hi" \\ back', "From the desk of Bob", ">From quoted", "\x1b[2J\x1b]0;t\x07 \x7f end",
                 "From bob Fri Dec 31 23:59:00 1993"),
           subject='"=?UTF-8?B?SGk=?=\\', sender="Bob \"B\" \x1b[1m", to="ALL\x0aBcc: x", date="12-31-93"),
    record(b"nul \x00 behind" + b"\xe3", subject=b"\xff\xfe\x80\x00", sender=b"\x0d\x0a", date="xx-xx-xx"),
    record(lines("caf\x82 \xe0 \xb3\xc4\xda", "", "last"), subject="Caf\x82", sender="Ren\x82e", date="02-29-96",
           time="07:05"),
]


class OutputsTest(BaseTestCase):
    def setUp(self):
        super().setUp()
        self.write_base([("BASE\\", "ODD", "Odd_\x82", [("H.MSG", "Hostile"), ("E.MSG", "Empty")])],
                        {"base/odd/h.msg": HOSTILE, "base/odd/e.msg": []})

    def test_no_output_carries_a_control_byte_of_a_message(self):
        for mode in ([], ["-c"], ["-l"], ["-p"], ["-p", "--color=never"], ["--mbox"], ["--json"], ["--json", "-p"]):
            with self.subTest(mode=mode):
                status, out, _ = run(mode + [""], self.dir)
                self.assertEqual(status, 0)
                self.assertIsNone(CONTROL.search(out), out)
                # Valid UTF-8 without C1 controls.
                self.assertIsNone(re.search("[\u0080-\u009f]", out.decode("utf-8")))

    def test_json_lines_parse_with_every_field(self):
        status, out, _ = run(["--json", "-p", ""], self.dir)
        self.assertEqual(status, 0)
        objects = [json.loads(line) for line in out.decode("utf-8", errors="strict").split("\n")[:-1]]
        self.assertEqual(len(objects), 3)
        first = objects[0]
        self.assertEqual(first["board"], "Odd_\u00e9")
        self.assertEqual(first["conference"], "Hostile")
        self.assertEqual(first["file"], "BASE\\ODD\\H.MSG")
        self.assertEqual((first["offset"], first["number"]), (0, 1))
        self.assertEqual((first["date"], first["time"]), ("12-31-93", "12:34"))
        self.assertEqual(first["from"], "Bob \"B\" \u2190[1m")
        self.assertEqual(first["to"], "ALL\u25d9Bcc: x")
        self.assertEqual(first["subject"], '"=?UTF-8?B?SGk=?=\\')
        self.assertEqual(first["text"], 'say "hi" \\ back\nFrom the desk of Bob\n>From quoted\n'
                                        "\u2190[2J\u2190]0;t\u2022 \u2302 end\nFrom bob Fri Dec 31 23:59:00 1993\n")
        # The text ends at its NUL; blanks after the last line end are the padding of the block.
        self.assertEqual(objects[1]["text"], "nul\n")
        self.assertEqual(objects[1]["subject"], "\u00a0\u25a0\u00c7")
        self.assertEqual(objects[2]["offset"], len(HOSTILE[0]) + len(HOSTILE[1]))
        self.assertEqual(objects[2]["text"], "caf\u00e9 \u03b1 \u2502\u2500\u250c\n\nlast\n")
        # Without -p, no text; a FILE of the command line has no board or conference.
        status, out, _ = run(["--json", "base/odd/h.msg", "caf"], self.dir)
        line = json.loads(out.decode("utf-8"))
        self.assertEqual((line["board"], line["conference"], line["file"], line["offset"]), (None, None, "base/odd/h.msg",
                                                                                    len(HOSTILE[0]) + len(HOSTILE[1])))
        self.assertNotIn("text", line)

    def test_a_mail_client_reads_the_mbox(self):
        status, out, _ = run(["--mbox", ""], self.dir)
        self.assertEqual(status, 0)
        mbox = os.path.join(self.dir, "out.mbox")
        with open(mbox, "wb") as f:
            f.write(out)
        # s-nail in batch mode, reading only: the list of messages, then each in full with its headers
        # decoded.
        env = dict(os.environ, LC_ALL="C.UTF-8", HOME=self.dir, MAILRC="/dev/null")
        commands = "headers\nprint 1\nprint 2\nprint 3\nprint 4\n"
        result = subprocess.run(["s-nail", "-#", "-R", "-n", "-S", "ttycharset=utf-8", "-S", "headline=%m|%s",
                                 "-f", mbox], input=commands.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=env, timeout=60)
        shown = result.stdout.decode("utf-8")
        summary = re.findall(r"^\W*(\d+)\|(.*)$", shown, re.M)
        self.assertEqual([number for number, _ in summary], ["1", "2", "3"], shown)  # no "From " line split one
        self.assertEqual([subject.strip(" ") for _, subject in summary], ['"=?UTF-8?B?SGk=?=\\', "\u00a0\u25a0\u00c7",
                                                                      "Caf\u00e9"])
        messages = re.split(r"^\[-- Message +\d+ -- .*\]:?$", shown, flags=re.M)[1:]
        self.assertEqual(len(messages), 3, shown)
        first, second, third = messages
        self.assertIn('\nFrom: Bob "B" \u2190[1m <Bob_B_1m@odd.invalid>\n', first)
        self.assertIn("\nTo: ALL\u25d9Bcc: x <ALL_Bcc_x@odd.invalid>\n", first)
        self.assertIn("\nDate: Fri, 31 Dec 1993 12:34:00 -0000\n", first)
        self.assertIn("\nX-Maildig-Conference: Odd_\u00e9/Hostile\n", first)
        self.assertNotIn("\nBcc:", first)
        self.assertIn("\n\nsay \"hi\" \\ back\n>From the desk of Bob\n>>From quoted\n"
                      "\u2190[2J\u2190]0;t\u2022 \u2302 end\n>From bob Fri Dec 31 23:59:00 1993\n", first)
        self.assertNotIn("\nDate:", second)  # xx-xx-xx is no date
        self.assertIn("\nDate: Thu, 29 Feb 1996 07:05:00 -0000\n", third)
        self.assertIn("\nFrom: Ren\u00e9e <Ren_e@odd.invalid>\n", third)
        self.assertIn("\n\ncaf\u00e9 \u03b1 \u2502\u2500\u250c\n\nlast\n", third)

    def test_print_and_its_colours(self):
        status, out, _ = self.search("-p", "--color=always", "caf|Bob&end")
        self.assertEqual(status, 0)
        on, off = "\x1b[1;31m", "\x1b[m"
        self.assertTrue(out.startswith("Board: Odd_\u00e9\nConference: Hostile\nDate: 12-31-93 12:34\n"
                                       "From: Bob \"B\" \u2190[1m\nTo: ALL\u25d9Bcc: x\nSubject: \"=?UTF-8?B?SGk=?=\\\n\n"
                                       "say \"hi\" \\ back\nFrom the desk of " + on + "Bob" + off + "\n"), out)
        self.assertIn("\u2302 " + on + "end" + off + "\n", out)
        # One blank line between messages.
        self.assertIn(" 1993\n\nBoard: Odd_\u00e9\nConference: Hostile\nDate: 02-29-96 07:05\n", out)
        self.assertIn("\n\n" + on + "caf" + off + "\u00e9 \u03b1", out)
        # auto: colour on a terminal, none into a pipe.
        self.assertNotIn("\x1b", self.search("-p", "end")[1])
        self.assertIn(on + "end" + off, self.on_terminal(["-p", "end"]))
        self.assertNotIn("\x1b", self.on_terminal(["-p", "--color=never", "end"]))

    def on_terminal(self, args):
        main, secondary = pty.openpty()
        env = dict(os.environ, TERM="xterm")
        process = subprocess.Popen([SEARCH] + args, cwd=self.dir, stdout=secondary, stderr=subprocess.DEVNULL, env=env)
        os.close(secondary)
        chunks = []
        while True:
            try:
                chunk = os.read(main, 65536)
            except OSError:  # the program has ended and closed its side
                break
            if not chunk:
                break
            chunks.append(chunk)
        process.wait(timeout=60)
        os.close(main)
        return b"".join(chunks).decode("utf-8").replace("\r\n", "\n")


class DemoBoardTest(unittest.TestCase):
    """The examples of the README and the manual page, on the demo board."""

    def test_the_examples(self):
        demo = os.path.abspath(os.path.join(BUILD, "demo"))
        if not os.path.exists(os.path.join(demo, "config.qwk")):
            self.fail("no demo board in %s: build the demo_board target first" % demo)

        def lines_of(*args):
            status, out, err = run(["-C", demo] + list(args), demo)
            self.assertEqual((status, err), (0, ""), args)
            return out.decode("utf-8").splitlines()

        listed = lines_of("lighthouse")
        self.assertEqual(len(listed), 5)
        self.assertTrue(all(line.startswith("RetroNet_BBS\tGeneral_chat\t") for line in listed), listed)
        self.assertEqual(lines_of("-c", "--board", "Starport_Online", "aliens&!movie"),
                         ["Starport_Online\tDoor_games\t0", "Starport_Online\tScience_fiction\t46",
                          "Starport_Online\tHam_radio\t0", "Starport_Online\tANSI_art\t0", "total\t46"])
        self.assertEqual(lines_of("-l", "trade&!sold"), ["RetroNet_BBS\tFor_sale"])
        june = lines_of("--from", "bob tanaka", "--since", "1994-06-01", "--until", "06-30-94")
        self.assertEqual(len(june), 18)
        self.assertTrue(all(line.split("\t")[3].startswith("06-") for line in june), june)
        subjects = [json.loads(line)["subject"] for line in lines_of("--json", "-p", "lighthouse")]
        self.assertEqual(subjects, [line.split("\t")[-1] for line in listed])
        self.assertEqual(lines_of("BOARDS\\RETRONET\\GENERAL.MSG", "lighthouse", "-c"), ["5"])
        # The lighthouse thread: the five messages and the reply that does not hold the word, each reply
        # below the one it answers.
        status, out, err = run(["-C", demo, "--mbox", "--thread", "lighthouse"], demo)
        self.assertEqual((status, err), (0, ""))
        path = os.path.join(tempfile.mkdtemp(prefix="maildig-demo-"), "lighthouse.mbox")
        try:
            with open(path, "wb") as f:
                f.write(out)
            box = mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
            messages = list(box)
            box.close()
        finally:
            shutil.rmtree(os.path.dirname(path))
        self.assertEqual([(str(m["From"].addresses[0].display_name), str(m["Subject"])) for m in messages],
                         [("Sue Whitfield", "BBS in a lighthouse"), ("Night Owl", "Re: BBS in a lighthouse"),
                          ("Rick Halvorsen", "Re: BBS in a lighthouse"), ("Sue Whitfield", "Re: BBS in a lighthouse"),
                          ("Chuck Rivers", "The Beacon is online"), ("Debbie Lund", "Storm last night")])
        ids = [m["Message-ID"] for m in messages]
        self.assertEqual([m["In-Reply-To"] for m in messages], [None, ids[0], ids[0], ids[1], None, None])


if __name__ == "__main__":
    unittest.main()
