"""maildig-search's exports as mail programs read them, the real binary: Message-IDs that stay, replies
by REPLY kludges and by reference numbers threaded by Python's email modules, mutt, s-nail and formail,
--thread, and kludge lines as headers or left out."""

import email
import email.policy
import json
import mailbox
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import config, lines, record  # noqa: E402
from tmuxterm import Terminal  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
SEARCH = os.path.abspath(os.path.join(BUILD, "maildig-search"))

FIRST_ID = "<00000001@1=3A234/56>"
SECOND_ID = "<00000002@1=3A234/57>"

# A conference of a networked board: a thread by kludges and by numbers, a message that replies to
# itself, two that reply to each other, a number given twice, kludge lines that are none, and a reply
# to a message that the conference does not hold.
ECHO = [
    record(lines("\x01MSGID: 1:234/56 00000001", "@TZUTC: -0500", "\x01PID: GoldED 1.1", "Who has a spare modem?", "",
                 "--- GoldED", " * Origin: Fido BBS (1:234/56)", "SEEN-BY: 234/56 234/57", "\x01PATH: 234/56"),
           subject="Spare modem", sender="ALICE", date="03-01-94", time="10:00", number=1),
    record(lines("@MSGID: 1:234/57 00000002", "@REPLY: 1:234/56 00000001", "I have a 2400 baud one."),
           subject="Re: Spare modem", sender="BOB", date="03-01-94", time="11:00", number=2),
    record(lines("Is it still there?"), subject="Re: Spare modem", sender="CAROL", date="03-02-94", number=3,
           reference=2),
    record(lines("Yes, it is."), subject="Re: Spare modem", sender="BOB", date="03-03-94", number=4, reference=3),
    record(lines("Note to self"), subject="Memo", number=5, reference=5),
    record(lines("first of a loop"), subject="Loop A", number=6, reference=7),
    record(lines("second of a loop"), subject="Loop B", number=7, reference=6),
    record(lines("sunny"), subject="Weather", sender="DAVE", number=8),
    record(lines("sunny"), subject="Weather", sender="DAVE", number=8),
    record(lines("\x01", "@Sue: see you at the meeting", "\x01PID: caf\x82", "@MSGID:", "text after"),
           subject="Odd lines", number=9),
    record(lines("@REPLY: 2:2/2 cafe", "modem talk from elsewhere"), subject="Re: Elsewhere", number=10),
]
LOCAL = [record(lines("a modem for sale"), subject="For sale", number=1)]
BOARDS = [("MAIL\\", "FIDO", "Fido_BBS", [("ECHO.MSG", "Echo"), ("LOCAL.MSG", "Local")])]


def read_mbox(path):
    box = mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default))
    messages = list(box)
    box.close()
    return messages


class ExportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="maildig-export-")
        with open(os.path.join(self.dir, "config.qwk"), "w", newline="", encoding="latin-1") as f:
            f.write(config(BOARDS))
        os.makedirs(os.path.join(self.dir, "mail/fido"))
        for name, messages in (("echo.msg", ECHO), ("local.msg", LOCAL)):
            with open(os.path.join(self.dir, "mail/fido", name), "wb") as f:
                f.write(b"".join(messages))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def search(self, *args):
        result = subprocess.run([SEARCH] + list(args), cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=60)
        self.assertEqual(result.stderr, b"", args)
        self.assertEqual(result.returncode, 0, args)
        return result.stdout

    def mbox(self, *args):
        path = os.path.join(self.dir, "out.mbox")
        with open(path, "wb") as f:
            f.write(self.search("--mbox", *args))
        return path

    def test_the_mbox_threads_by_its_ids(self):
        messages = read_mbox(self.mbox(""))
        self.assertEqual(len(messages), len(ECHO) + len(LOCAL))
        ids = [m["Message-ID"] for m in messages]
        self.assertEqual(len(set(ids)), len(ids), ids)  # the number given twice too, and 1 in both files
        # Every reply names a message of the export, but the one to a message elsewhere, which its kludge
        # names.
        for m in messages:
            if m["In-Reply-To"] is not None and m["In-Reply-To"] not in ids:
                self.assertEqual(m["X-FTN-REPLY"], "2:2/2 cafe")
                self.assertEqual(m["In-Reply-To"], "<cafe@2=3A2/2>")
        by_subject = {}
        for m in messages:
            by_subject.setdefault(str(m["Subject"]), []).append(m)
        first, second, third, fourth = by_subject["Spare modem"] + by_subject["Re: Spare modem"]
        self.assertEqual((first["Message-ID"], second["Message-ID"]), (FIRST_ID, SECOND_ID))
        self.assertEqual(second["In-Reply-To"], FIRST_ID)
        self.assertEqual(third["In-Reply-To"], SECOND_ID)  # by its reference number
        self.assertEqual(fourth["In-Reply-To"], third["Message-ID"])
        self.assertEqual(fourth["References"].split(), [FIRST_ID, SECOND_ID, third["Message-ID"]])
        # A message that replies to itself replies to nothing; of two that reply to each other, the first
        # does, so that every chain ends.
        self.assertIsNone(by_subject["Memo"][0]["In-Reply-To"])
        self.assertIsNone(by_subject["Loop A"][0]["In-Reply-To"])
        self.assertEqual(by_subject["Loop B"][0]["In-Reply-To"], by_subject["Loop A"][0]["Message-ID"])
        # Threaded by In-Reply-To, the chain of the fourth message leads back to the first.
        parent = {m["Message-ID"]: m["In-Reply-To"] for m in messages}
        chain, at = [], fourth["Message-ID"]
        while at in parent and len(chain) <= len(messages):
            chain.append(at)
            at = parent[at]
        self.assertEqual(chain[-1], FIRST_ID)

        # The kludges are headers, and the Date is in the writer's time zone; the tear and origin lines
        # stay in the text.
        self.assertEqual((first["X-FTN-MSGID"], first["X-FTN-PID"], first["X-FTN-TZUTC"]),
                         ("1:234/56 00000001", "GoldED 1.1", "-0500"))
        self.assertEqual((first["X-FTN-SEEN-BY"], first["X-FTN-PATH"]), ("234/56 234/57", "234/56"))
        self.assertEqual(first["Date"].datetime.utcoffset().total_seconds(), -5 * 3600)
        self.assertEqual(first.get_content(), "Who has a spare modem?\n\n--- GoldED\n * Origin: Fido BBS (1:234/56)\n")
        self.assertEqual(second.get_content(), "I have a 2400 baud one.\n")
        self.assertIsNone(second["Date"].datetime.tzinfo)  # -0000: no zone known
        # Kludge lines that are none stay text.
        odd = by_subject["Odd lines"][0]
        self.assertEqual(odd.get_content(), "\u263a\n@Sue: see you at the meeting\n\u263aPID: caf\u00e9\n@MSGID:\n"
                                            "text after\n")
        self.assertIsNone(odd["X-FTN-PID"])

    def test_the_ids_stay_the_same_whatever_the_run(self):
        def ids(*args):
            return {(o["file"], o["offset"]): o["message_id"] for o in map(json.loads, self.search("--json", *args)
                                                                             .decode().splitlines())}
        every = ids("")
        self.assertEqual(len(every), len(ECHO) + len(LOCAL))
        for args in (["-j", "1", ""], ["-j", "8", ""], ["--thread", "-p", "modem"], ["--board", "fido", "sunny"],
                     ["--from", "bob"]):
            with self.subTest(args=args):
                some = ids(*args)
                self.assertTrue(some)
                self.assertEqual(some, {key: every[key] for key in some})
        self.assertEqual(ids(""), every)
        # The mbox gives the same ids, and so does the file named on the command line.
        self.assertEqual([m["Message-ID"] for m in read_mbox(self.mbox(""))], list(every.values()))
        echo = [every[key] for key in sorted(every) if key[0] == "MAIL\\FIDO\\ECHO.MSG"]
        self.assertEqual([m["Message-ID"] for m in read_mbox(self.mbox("mail/fido/echo.msg", ""))], echo)

    def test_thread_adds_the_messages_of_the_matches_threads(self):
        offsets = [sum(len(r) for r in ECHO[:n]) for n in range(len(ECHO))]
        listed = self.search("--thread", "still there").decode().splitlines()
        self.assertEqual([int(line.split("\t")[2]) for line in listed], offsets[:4])  # in file order
        self.assertEqual(self.search("-c", "--thread", "still there|second of"),
                         b"Fido_BBS\tEcho\t6\nFido_BBS\tLocal\t0\ntotal\t6\n")
        self.assertEqual(self.search("-l", "--thread", "still there"), b"Fido_BBS\tEcho\n")
        printed = self.search("-p", "--thread", "Yes, it is")
        self.assertEqual(printed.count(b"\nSubject: "), 4)
        subjects = [str(m["Subject"]) for m in read_mbox(self.mbox("--thread", "first of a loop"))]
        self.assertEqual(subjects, ["Loop A", "Loop B"])
        self.assertEqual([json.loads(line)["number"] for line in
                          self.search("--json", "--thread", "mail/fido/echo.msg", "sunny").splitlines()], [8, 8])

    def test_print_and_json_leave_the_kludges_out_or_list_them(self):
        printed = self.search("-p", "spare modem").decode()
        self.assertTrue(printed.endswith("Subject: Spare modem\n\nWho has a spare modem?\n\n"), printed)
        printed = self.search("-p", "--kludges", "spare modem").decode()
        self.assertTrue(printed.endswith("Who has a spare modem?\n\n--- GoldED\n * Origin: Fido BBS (1:234/56)\n"
                                         "SEEN-BY: 234/56 234/57\n\u263aPATH: 234/56\n"), printed)
        out = self.search("--json", "-p", "--kludges", "spare modem")

        def jq(program):
            result = subprocess.run(["jq", "-r", program], input=out, stdout=subprocess.PIPE, timeout=60, check=True)
            return result.stdout.decode()
        self.assertEqual(jq(".text"), "Who has a spare modem?\n\n\n")
        self.assertEqual(jq(".kludges[]"), "\u263aMSGID: 1:234/56 00000001\n@TZUTC: -0500\n\u263aPID: GoldED 1.1\n"
                                           "--- GoldED\n * Origin: Fido BBS (1:234/56)\nSEEN-BY: 234/56 234/57\n"
                                           "\u263aPATH: 234/56\n")
        self.assertEqual(jq(".message_id, .in_reply_to, (.references | length)"), FIRST_ID + "\nnull\n0\n")

    def test_mail_programs_thread_the_mbox(self):
        path = self.mbox("--thread", "spare modem")
        env = dict(os.environ, LC_ALL="C.UTF-8", HOME=self.dir, MAILRC="/dev/null")
        # formail splits the mailbox where Python does, and finds the same ids.
        with open(path, "rb") as f:
            result = subprocess.run(["formail", "-s", "formail", "-c", "-x", "Message-ID:"], stdin=f,
                                    stdout=subprocess.PIPE, timeout=60, check=True)
        self.assertEqual(result.stdout.decode().split(), [m["Message-ID"] for m in read_mbox(path)])
        # s-nail sorts it into one thread of four.
        result = subprocess.run(["s-nail", "-#", "-R", "-n", "-S", "ttycharset=utf-8", "-S", "headline=%m|%i|%s",
                                 "-f", path], input=b"sort thread\nheaders\n", stdout=subprocess.PIPE, env=env,
                                timeout=60)
        rows = [line.split("|") for line in result.stdout.decode().splitlines() if line.count("|") == 2]
        self.assertEqual([(number.strip(), tree != "") for number, tree, _ in rows],
                         [("1", False), ("2", True), ("3", True), ("4", True)], result.stdout.decode())
        # mutt in a terminal shows the thread's tree, each reply below the one it answers.
        options = ("set folder=%s sort=threads ascii_chars=yes hide_thread_subject=no help=no "
                   "index_format=\"%%2C %%-5.5L %%s\"" % self.dir)
        t = Terminal(self.dir, program=shutil.which("mutt"), args=("-n", "-F", "/dev/null", "-R", "-e", options,
                                                                    "-f", path))
        try:
            expected = [" 1 ALICE Spare modem", " 2 BOB   `->Re: Spare modem", " 3 CAROL   `->Re: Spare modem",
                        " 4 BOB       `->Re: Spare modem"]
            t.wait_for(lambda: [row.rstrip() for row in t.lines()[:4]] == expected, "the thread in mutt")
            t.keys("q")
            t.wait_for(lambda: t.exit_status() == 0, "mutt to end")
        finally:
            t.close()


if __name__ == "__main__":
    unittest.main()
