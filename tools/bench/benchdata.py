"""The benchmark's message file: real English prose that Debian packages ship, cut into messages.

The texts (installed by tools/install-deps bench): the fortune cookie files, the Free On-line
Dictionary of Computing, the Jargon File and the Collaborative International Dictionary of English.
Each is cut into paragraphs at its blank lines (and a fortune file at its % lines); runs of paragraphs
become messages of the sizes real message bases hold, their lines kept as written and ended by 0xE3,
in code page 437: long messages of every size up to the longest, or short ones, most of them one
paragraph (a reply, a note), as a busy echo holds them. The messages are shuffled by the seed and written again, shuffled anew and under new
headers, until the file holds about the size asked for; a copy with line feeds for line ends is
written beside it for grep and ripgrep. The same seed and texts give the same bytes.
"""

import gzip
import math
import os
import random

FORTUNES = "/usr/share/games/fortunes"
DICTIONARIES = ["/usr/share/dictd/foldoc.dict.dz", "/usr/share/dictd/jargon.dict.dz",
                "/usr/share/dictd/gcide.dict.dz"]
# Drawings, not prose.
SKIPPED_FORTUNES = {"ascii-art"}

BLOCK = 128
LINE_END = b"\xe3"
MOST_TEXT_BLOCKS = 126

FIRST_NAMES = ["JOHN", "MARY", "DAVID", "SUSAN", "MIKE", "LINDA", "PAUL", "KAREN", "MARK", "NANCY",
               "STEVE", "LISA", "TOM", "BETTY", "BILL", "HELEN", "ALL"]
LAST_NAMES = ["SMITH", "BROWN", "MILLER", "WILSON", "MOORE", "TAYLOR", "WHITE", "HARRIS", "MARTIN",
              "THOMPSON", "GARCIA", "CLARK", "LEWIS", "WALKER"]


def sources():
    """The source files that are present, in a fixed order."""
    found = []
    if os.path.isdir(FORTUNES):
        for name in sorted(os.listdir(FORTUNES)):
            path = os.path.join(FORTUNES, name)
            if "." in name or name in SKIPPED_FORTUNES or not os.path.isfile(path):
                continue
            found.append(path)
    found += [d for d in DICTIONARIES if os.path.exists(d)]
    return found


def read_text(path):
    raw = gzip.open(path).read() if path.endswith(".dz") else open(path, "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("latin-1")
    # Characters that code page 437 lacks become question marks, as a mail reader shows them.
    return text.encode("cp437", errors="replace")


def paragraphs(data, fortune):
    """Lists of lines, one list for each paragraph."""
    out, current = [], []
    for line in data.split(b"\n"):
        line = line.rstrip()
        if not line or (fortune and line == b"%"):
            if current:
                out.append(current)
            current = []
        else:
            current.append(line)
    if current:
        out.append(current)
    return out


def text_length(r, short):
    """The least text length of a message, which takes whole paragraphs until it holds as much (at
    least one). Long messages: half of them under eight blocks, the rest falling off from eight blocks
    exponentially (mean about 32 blocks). Short messages: nine in ten one paragraph, the others a few
    paragraphs of two to four blocks (about 1.9 blocks in all on average)."""
    if short:
        blocks = 0 if r.random() < 0.9 else 2 + r.randrange(3)
    elif r.random() < 0.5:
        blocks = r.randrange(8)
    else:
        blocks = min(MOST_TEXT_BLOCKS, 8 + int(-24.0 * math.log(1.0 - r.random())))
    return 0 if blocks == 0 else (blocks - 1) * BLOCK + 1 + r.randrange(BLOCK // 2)


def messages(r, short):
    """The texts, each cut into messages of consecutive paragraphs."""
    out = []
    for path in sources():
        pieces = paragraphs(read_text(path), path.startswith(FORTUNES))
        i = 0
        while i < len(pieces):
            want = text_length(r, short)
            text = b""
            while i < len(pieces) and (not text or len(text) < want):
                text += LINE_END.join(pieces[i]) + LINE_END
                i += 1
                if len(text) < want and i < len(pieces):
                    text += LINE_END  # the blank line between paragraphs
            out.append(text[: MOST_TEXT_BLOCKS * BLOCK])
    return out


def field(value, width):
    return value[:width].ljust(width, b" ")


def addressing(r, text):
    """A message's subject (its first words, some with Re: ), addressee (ALL or a name) and sender."""
    words = text.split(LINE_END, 1)[0].split()
    subject = b" ".join(words)[:25] or b"(no subject)"
    if r.random() < 0.3:
        subject = b"Re: " + subject
    to = b"ALL" if r.random() < 0.6 else b"%s %s" % (r.choice(FIRST_NAMES).encode(), r.choice(LAST_NAMES).encode())
    sender = b"%s %s" % (r.choice(FIRST_NAMES[:-1]).encode(), r.choice(LAST_NAMES).encode())
    return subject, to, sender


def header(r, number, text):
    blocks = (len(text) + BLOCK - 1) // BLOCK
    subject, to, sender = addressing(r, text)
    date = b"%02d-%02d-%02d" % (1 + r.randrange(12), 1 + r.randrange(28), 88 + r.randrange(8))
    time = b"%02d:%02d" % (r.randrange(24), r.randrange(60))
    h = (b" " + field(b"%d" % number, 7) + date + time + field(to, 25) + field(sender, 25) + field(subject, 25)
         + b" " * 12 + b" " * 8 + field(b"%d" % (blocks + 1), 6) + b"\xe1")
    # Conference 1 and the logical message number, 16-bit little-endian words as QWK keeps them.
    h += bytes([1, 0, number & 0xFF, number >> 8 & 0xFF, 0x20])
    assert len(h) == BLOCK
    return h + padded(text)


def padded(text):
    """A text in whole blocks, the last one filled with blanks."""
    return text + b" " * (-len(text) % BLOCK)


class SmallWrites:
    """A file written 4 KiB at a time, as a message base grows by appends: the page cache then holds
    it in small pages."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        self.pending = bytearray()

    def write(self, data):
        self.pending += data
        whole = len(self.pending) // 4096 * 4096
        for at in range(0, whole, 4096):
            os.write(self.fd, self.pending[at:at + 4096])
        del self.pending[:whole]

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.pending:
            os.write(self.fd, self.pending)
        os.close(self.fd)


def generate(seed, size, message_path, line_feed_path, short=False):
    """Writes both files, of long messages or short ones; returns the number of messages."""
    r = random.Random(seed)
    texts = messages(r, short)
    if not texts:
        raise SystemExit("benchdata: none of the texts is installed: tools/install-deps bench")
    number = 0
    written = 0
    with SmallWrites(message_path) as out, SmallWrites(line_feed_path) as lf:
        while written < size:
            order = list(range(len(texts)))
            r.shuffle(order)
            for k in order:
                number += 1
                record = header(r, number, texts[k])
                out.write(record)
                lf.write(record.replace(LINE_END, b"\n"))
                written += len(record)
                if written >= size:
                    break
    return number
