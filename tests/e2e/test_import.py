"""QWK packets imported into an empty directory, then found with the program in a real terminal: the
packet's board and conference on the pick lists, and its messages on the screen after a search; a UTF-8
packet found by an accented phrase; a ZIP member that inflates past its size read within bounded memory."""

import os
import struct
import subprocess
import sys
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import control_dat, lines, record  # noqa: E402
from tmuxterm import TerminalTestCase  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
IMPORT = os.path.abspath(os.path.join(BUILD, "maildig-import"))


def in_conference(data, number):
    """A record with its conference number put into header bytes 123-124."""
    return data[:123] + bytes([number & 0xFF, number >> 8]) + data[125:]


def lying_zip(path, members, extra):
    """A ZIP archive whose last member inflates to `extra` NUL bytes beyond the size its headers give."""
    out = b""
    central = b""
    for number, (name, data) in enumerate(members):
        announced = len(data)
        compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
        stream = compressor.compress(data) + compressor.flush(zlib.Z_FULL_FLUSH)
        if number == len(members) - 1 and extra:
            # After a full flush a block refers to nothing before it, so one MiB of NULs, compressed
            # once, can be repeated.
            mib = zlib.compressobj(6, zlib.DEFLATED, -15)
            block = mib.compress(bytes(1 << 20)) + mib.flush(zlib.Z_FULL_FLUSH)
            stream += block * (extra >> 20)
        stream += zlib.compressobj(6, zlib.DEFLATED, -15).flush()
        crc = zlib.crc32(data)
        fields = struct.pack("<HHHHHIII", 20, 0, 8, 0, 0x21, crc, len(stream), announced)
        name = name.encode("ascii")
        central += b"PK\x01\x02" + struct.pack("<H", 20) + fields + struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, len(out)) + name
        out += b"PK\x03\x04" + fields + struct.pack("<HH", len(name), 0) + name + stream
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(members), len(members), len(central), len(out), 0)
    with open(path, "wb") as f:
        f.write(out + central + end)


def run_import(directory, packet):
    """Runs maildig-import on one packet: exit status, output, errors and peak memory in MiB."""
    with open(os.path.join(directory, "out"), "w+") as out, open(os.path.join(directory, "err"), "w+") as err:
        process = subprocess.Popen([IMPORT, packet], cwd=directory, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return process.returncode, out.read(), err.read(), usage.ru_maxrss / 1024


class ImportTest(TerminalTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(IMPORT):
            self.skipTest("no maildig-import in %s" % BUILD)

    def test_an_imported_packet_is_on_the_lists_and_its_messages_are_found(self):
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

    def test_a_utf8_packet_is_found_by_an_accented_phrase_and_shown_line_by_line(self):
        banner = b"Produced by a UTF-8 door".ljust(128, b" ")
        text = "Cr\u00e8me br\u00fbl\u00e9e for dessert\nsecond line \u2014 \u201cquoted\u201d\n".encode("utf-8")
        utf8 = in_conference(record(text, subject="Cr\u00e8me br\u00fbl\u00e9e".encode("utf-8"), sender="CHEF"), 1)
        cp437 = in_conference(record(lines("plain old text"), subject="Other"), 1)
        packet = os.path.normpath(self.dir) + ".qwk"
        with zipfile.ZipFile(packet, "w") as z:
            z.writestr("CONTROL.DAT", control_dat("Kitchen BBS", "KITCHEN", [(1, "Recipes")]))
            z.writestr("MESSAGES.DAT", banner + utf8 + cp437)
            z.writestr("HEADERS.DAT", "[80]\r\nUtf8 = true\r\n")
        self.addCleanup(os.unlink, packet)
        status, _, err, _ = run_import(self.dir, packet)
        self.assertEqual(status, 0, err)

        t = self.open(term="xterm-256color")
        t.wait_cursor(15, 0)
        t.keys("Tab")
        t.wait_row(23, "Kitchen_BBS ")
        t.keys("Enter")
        t.wait_row(23, "Recipes ")
        t.keys("Enter")
        t.wait_cursor(15, 0)
        t.text("cr\u00e8me br\u00fbl\u00e9e")
        t.keys("F10")
        t.wait_row(23, "No messages found.")
        t.keys("F5")
        t.text("Cr\u00e8me br\u00fbl\u00e9e")
        t.keys("F10")
        t.wait_row(23, "Record    1 of    1")
        self.assertEqual(t.row(3)[12:37], "Cr\u00e8me br\u00fbl\u00e9e".ljust(25))
        self.assertEqual(t.row(6)[1:79], "Cr\u00e8me br\u00fbl\u00e9e for dessert".ljust(78))
        self.assertEqual(t.row(7)[1:79], 'second line - "quoted"'.ljust(78))

    def test_a_member_that_inflates_past_its_size_is_read_to_that_size_only(self):
        banner = b"Produced by Qmail...".ljust(128, b" ")
        messages = banner + b"".join(in_conference(record(lines("message %d" % n), subject="Number %d" % n), 0)
                                  for n in range(3))
        packet = os.path.normpath(self.dir) + ".qwk"
        # The member gives its size as that of the three records; it inflates to 1 GiB more.
        lying_zip(packet, [("CONTROL.DAT", control_dat("Liar BBS", "LIAR", [(0, "Main")])),
                           ("MESSAGES.DAT", messages)], 1 << 30)
        self.addCleanup(os.unlink, packet)
        status, out, err, peak = run_import(self.dir, packet)
        self.assertEqual(status, 1, err)
        self.assertEqual(err.count("MESSAGES.DAT holds more than the size its archive gives"), 1, err)
        self.assertIn("3 added", out)
        with open(os.path.join(self.dir, "boards", "LIAR", "C0000.MSG"), "rb") as f:
            self.assertEqual(f.read(), messages[128:])
        self.assertLess(peak, 128, "peak memory in MiB")


if __name__ == "__main__":
    unittest.main()
