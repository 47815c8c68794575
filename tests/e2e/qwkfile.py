"""Message files and configurations for end-to-end tests, in the QWK layout the program reads."""

LINE_END = b"\xe3"


def field(value, width):
    data = value if isinstance(value, bytes) else value.encode("latin-1")
    return data[:width].ljust(width, b" ")


def record(text, subject="Subject", sender="SENDER", to="ALL", date="01-02-94", time="12:34", count=None, number=1,
           reference=None):
    """One message: a header block and the text blocks, the last one filled up with blanks."""
    text = text if isinstance(text, bytes) else text.encode("latin-1")
    blocks = (len(text) + 127) // 128
    text = text.ljust(blocks * 128, b" ")
    header = (b" " + field(str(number), 7) + field(date, 8) + field(time, 5) + field(to, 25)
              + field(sender, 25) + field(subject, 25) + b" " * 12
              + (b" " * 8 if reference is None else str(reference).rjust(8).encode())
              + field(str(count or blocks + 1), 6) + b"\xe1"
              + b"\x00\x00" + b"\x00\x00" + b" ")
    assert len(header) == 128
    return header + text


def lines(*texts):
    """A message text of the given lines, each ended by the line-end byte."""
    return b"".join((t if isinstance(t, bytes) else t.encode("latin-1")) + LINE_END for t in texts)


def config(boards):
    """config.qwk text for [(base, directory, name, [(file, description), ...]), ...]."""
    out = ["%d" % len(boards)]
    for base, directory, name, conferences in boards:
        out += [base, directory, name, "%d" % len(conferences)]
        for file_name, description in conferences:
            out += [file_name, description]
    return "\r\n".join(out) + "\r\n"


def control_dat(board, packet_id, conferences):
    """CONTROL.DAT of a QWK packet from the BBS `board` for [(number, name), ...]."""
    rows = [board, "Somewhere", "555-1212", "Sysop", "0," + packet_id, "01-02-1994,12:00:00", "USER", "",
            "0", "0", str(len(conferences) - 1)]
    for number, name in conferences:
        rows += [str(number), name]
    rows += ["HELLO", "NEWS", "GOODBYE"]
    return ("\r\n".join(rows) + "\r\n").encode("latin-1")
