"""The import benchmark's QWK packets: one board's four conferences, in packets of the shape that a
BBS's mail door sends, holding the benchmark's prose (benchdata.py).

A packet is a ZIP archive, deflated, of three files: CONTROL.DAT, the board, the packet's number of
messages and the list of conferences, each name after its number; MESSAGES.DAT, a banner block, then
the messages conference by conference in the order of their numbers; and HEADERS.DAT, a section for
each message with its subject longer than the header's 25 bytes, as doors add it (no character set is
named, so that the text decides, as for most packets). The index files, which the import does not read,
are left out.

The texts are the benchmark's long and short messages, mixed so that a record takes MEAN_RECORD bytes
on average, or a mean of the caller's. The conferences hold SHARES of each packet's messages. A base is
grown by packets of GROWTH_MESSAGES messages, each spanning GROWTH_DAYS from 1980 on; then each day
brings a daily packet, dated that day, whose numbers follow on from the day before's. A folder of
packets, as a user keeps them, is FOLDER_PACKETS of a board's daily packets, one a day, of FOLDER_LEAST
to FOLDER_MOST messages each, and one packet of ONE_PACKET_MESSAGES spans the folder's days. Every
packet is made from the seed and its own name, so that it is made again byte for byte.
"""

import collections
import datetime
import random
import struct
import zipfile

import benchdata

BBS_ID = "BENCHBBS"
BOARD_NAME = "Bench BBS"
CONFERENCES = [(1, "General Chat"), (2, "Hardware Help"), (3, "Programming"), (4, "For Sale")]
SHARES = [40, 30, 20, 10]  # percent of each packet's messages, conference by conference
MEAN_RECORD = 512
GROWTH_MESSAGES = 200_000
GROWTH_DAYS = 30
DAILY_MESSAGES = 100
FIRST_DAY = datetime.date(1980, 1, 1)
# A header's two-digit year stands for one of 1980-2079.
LAST_DAY = datetime.date(2079, 12, 31)
BANNER = b"Produced by the Bench BBS mail door"
# HEADERS.DAT's subject is cut here.
WHOLE_SUBJECT = 72
# Where a reply's reference number points: one of the messages this many before it.
REPLY_REACH = 50
# The folder of packets searched in place: the sizes daily packets have, some 200 MB of records in all
# (a record of 727 bytes on average at 275 messages a packet), and the one large packet.
FOLDER_PACKETS = 1000
FOLDER_LEAST, FOLDER_MOST = 50, 500
FOLDER_BYTES = 200_000_000
FOLDER_MEAN_RECORD = FOLDER_BYTES // (FOLDER_PACKETS * (FOLDER_LEAST + FOLDER_MOST) // 2)
ONE_PACKET_MESSAGES = 200_000


class Texts:
    """The long and the short messages of the texts, and the share of long ones that makes the mean."""

    def __init__(self, seed, mean=MEAN_RECORD):
        r = random.Random(seed)
        self.long = benchdata.messages(r, False)
        self.short = benchdata.messages(r, True)
        if not self.long:
            raise SystemExit("packetdata: none of the texts is installed: tools/install-deps bench")
        mean_long, mean_short = (sum(record_size(t) for t in texts) / len(texts) for texts in (self.long, self.short))
        self.long_share = (mean - mean_short) / (mean_long - mean_short)

    def pick(self, r):
        return r.choice(self.long if r.random() < self.long_share else self.short)


def record_size(text):
    return benchdata.BLOCK + len(benchdata.padded(text))


class Packet:
    """A packet's messages: from which day over how many, the first number and the count of each
    conference."""

    def __init__(self, name, first_day, days, numbers, counts):
        self.name, self.first_day, self.days, self.numbers, self.counts = name, first_day, days, numbers, counts

    def last_day(self):
        return self.first_day + datetime.timedelta(days=self.days - 1)


def split(messages):
    """A packet's messages dealt to the conferences by their shares."""
    counts = [messages * share // 100 for share in SHARES]
    counts[0] += messages - sum(counts)
    return counts


def growth_plan(size):
    """The packets that grow a base to about `size` bytes, and the first numbers and the day that the
    daily packets take after them."""
    left = max(1, size // MEAN_RECORD)
    numbers, day, packets = [1] * len(CONFERENCES), FIRST_DAY, []
    while left > 0:
        counts = split(min(GROWTH_MESSAGES, left))
        packets.append(Packet("growth-%d" % len(packets), day, GROWTH_DAYS, numbers, counts))
        numbers = [n + c for n, c in zip(numbers, counts)]
        day += datetime.timedelta(days=GROWTH_DAYS)
        left -= sum(counts)
    return packets, numbers, day


def daily_packet(numbers, first_day, index):
    """The packet of the index-th day after the growth; None when its day is past LAST_DAY."""
    counts = split(DAILY_MESSAGES)
    day = first_day + datetime.timedelta(days=index)
    if day > LAST_DAY:
        return None
    return Packet("day-%d" % index, day, 1, [n + index * c for n, c in zip(numbers, counts)], counts)


def folder_plan(seed):
    """The folder's packets, in the order of their names (their days), and the one large packet."""
    r = random.Random("%s folder" % seed)
    numbers, packets = [1] * len(CONFERENCES), []
    for index in range(FOLDER_PACKETS):
        day = FIRST_DAY + datetime.timedelta(days=index)
        counts = split(r.randint(FOLDER_LEAST, FOLDER_MOST))
        packets.append(Packet("%s-%s" % (BBS_ID, day.isoformat()), day, 1, numbers, counts))
        numbers = [n + c for n, c in zip(numbers, counts)]
    return packets, Packet(BBS_ID + "-all", FIRST_DAY, FOLDER_PACKETS, [1] * len(CONFERENCES),
                           split(ONE_PACKET_MESSAGES))


Message = collections.namedtuple(
    "Message", "conference number day minutes subject whole_subject to sender reference text")


def messages(texts, seed, packet):
    """The packet's messages, in packet order."""
    r = random.Random("%s %s" % (seed, packet.name))
    for (conference, _), first, count in zip(CONFERENCES, packet.numbers, packet.counts):
        for j in range(count):
            day = packet.first_day + datetime.timedelta(days=j * packet.days // count)
            text = texts.pick(r)
            subject, to, sender = benchdata.addressing(r, text)
            reply = subject.startswith(b"Re: ")
            first_line = text.split(benchdata.LINE_END, 1)[0]
            whole = (b"Re: " if reply else b"") + b" ".join(first_line.split())[:WHOLE_SUBJECT]
            number = first + j
            reference = max(number - 1 - r.randrange(REPLY_REACH), 0) if reply else 0
            yield Message(conference, number, day, r.randrange(24 * 60), subject, whole, to, sender, reference, text)


def record(m, logical):
    field = benchdata.field
    blocks = 1 + len(benchdata.padded(m.text)) // benchdata.BLOCK
    h = (b" " + b"%7d" % m.number + m.day.strftime("%m-%d-%y").encode() + b"%02d:%02d" % divmod(m.minutes, 60)
         + field(m.to, 25) + field(m.sender, 25) + field(m.subject, 25) + b" " * 12
         + (b"%8d" % m.reference if m.reference else b" " * 8) + field(b"%d" % blocks, 6) + b"\xe1"
         + struct.pack("<HH", m.conference, logical & 0xFFFF) + b" ")
    assert len(h) == benchdata.BLOCK
    return h + benchdata.padded(m.text)


def control_dat(packet):
    day = packet.last_day()
    lines = [BOARD_NAME, "Anytown, USA", "555-0100", "Bench Sysop", "00000," + BBS_ID,
             day.strftime("%m-%d-%Y") + ",23:59:00", "BENCH USER", "", "0", str(sum(packet.counts)),
             str(len(CONFERENCES) - 1)]
    for number, name in CONFERENCES:
        lines += [str(number), name]
    lines += ["HELLO", "NEWS", "GOODBYE"]
    return ("\r\n".join(lines) + "\r\n").encode()


def member(name, day):
    info = zipfile.ZipInfo(name, date_time=(day.year, day.month, day.day, 23, 59, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write_packet(path, texts, seed, packet, holding=None):
    """Writes the packet at path; returns the bytes of its records, the banner left out. holding, when
    given, maps words (bytes) to counts, each raised by the number of the packet's texts that hold it."""
    day = packet.last_day()
    headers, written = [], 0
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(member("CONTROL.DAT", day), control_dat(packet))
        with z.open(member("MESSAGES.DAT", day), "w") as out:
            out.write(benchdata.field(BANNER, benchdata.BLOCK))
            pending = []  # written some thousands of records at a time: a packet is never held whole
            for logical, m in enumerate(messages(texts, seed, packet)):
                data = record(m, logical + 1)
                for word in holding or ():
                    holding[word] += word in m.text
                headers.append(b"[%x]\r\nSubject: %s\r\n\r\n" % (benchdata.BLOCK + written, m.whole_subject))
                written += len(data)
                pending.append(data)
                if len(pending) == 4096:
                    out.write(b"".join(pending))
                    pending = []
            out.write(b"".join(pending))
        z.writestr(member("HEADERS.DAT", day), b"".join(headers))
    return written


def write_mbox(path, texts, seed, packet):
    """The packet's messages as an mbox (mboxrd), for the reference that appends them with cat."""
    out = []
    for m in messages(texts, seed, packet):
        address = m.sender.replace(b" ", b".").lower() + b"@benchbbs.invalid"
        stamp = datetime.datetime.combine(m.day, datetime.time(*divmod(m.minutes, 60)))
        out.append(b"From %s %s\n" % (address, stamp.strftime("%a %b %d %H:%M:%S %Y").encode()))
        out.append(b"From: %s <%s>\nTo: %s\nSubject: %s\nDate: %s\nMessage-ID: <%d.%d@benchbbs.invalid>\n\n" % (
            m.sender, address, m.to, m.whole_subject, stamp.strftime("%a, %d %b %Y %H:%M:%S +0000").encode(),
            m.conference, m.number))
        for line in m.text.rstrip(benchdata.LINE_END).split(benchdata.LINE_END):
            out.append((b">" if line.lstrip(b">").startswith(b"From ") else b"") + line + b"\n")
        out.append(b"\n")
    with open(path, "wb") as f:
        f.write(b"".join(out))
