"""maildig-search's terms (-w, -E, -e, -f, -i) against a plain model of them: Python's re applied to
each message's text on its own, the expression's levels evaluated from the right; the listed offsets,
the counts and the highlighted spans of the real binary must be the model's."""

import os
import random
import re
import shutil
import string
import subprocess
import sys
import tempfile
import unicodedata
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from qwkfile import lines, record  # noqa: E402

BUILD = os.environ.get("MAILDIG_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
SEARCH = os.path.abspath(os.path.join(BUILD, "maildig-search"))
TIMEOUT = 120
# For the patterns that make a backtracking engine hang: that the search ends is the point, not when.
DEADLINE = 20

# The model reads a text as Python decodes code page 437, with the line-end byte 0xE3 (which decodes
# to "π") as "\n"; no fixture holds the byte 0x0A, which would read as a line end too.
CP437 = bytes(range(256)).decode("cp437")
LINE_END = CP437[0xE3]
ALPHABET = sorted(set(CP437[1:]) - {LINE_END})
# A record's text is read to its first NUL, and at most 127 text blocks of it.
TEXT_BYTES = 127 * 128

# The characters of a word: letters (L*) and decimal digits (Nd) as Unicode has them, and "_".
WORD = "".join(c for c in ALPHABET if unicodedata.category(c)[0] == "L" or unicodedata.category(c) == "Nd"
               or c == "_")
NOT_WORD = "".join(c for c in ALPHABET if c not in WORD)
# The POSIX classes, which Python's re lacks, by Unicode's properties of the characters; [:punct:] is
# ASCII's, as in ripgrep.
POSIX = {
    "alpha": [c for c in ALPHABET if c.isalpha()],
    "digit": string.digits,
    "alnum": [c for c in ALPHABET if c.isalpha()] + list(string.digits),
    "upper": [c for c in ALPHABET if c.isupper()],
    "lower": [c for c in ALPHABET if c.islower()],
    "space": [c for c in ALPHABET if c.isspace()],
    "blank": " \t",
    "punct": string.punctuation,
    "xdigit": string.hexdigits,
}


def cp437_lines(*texts):
    return lines(*(t.encode("cp437") for t in texts))


def model_text(text):
    """The text blocks of a record as the model reads them."""
    text = text.split(b"\0")[0][:TEXT_BYTES]
    assert b"\n" not in text
    return text.decode("cp437").replace(LINE_END, "\n")


def in_class(chars):
    return "".join(re.escape(c) for c in chars)


def class_end(term, i):
    """Where the class that opens at term[i] ends: after its "]" (the first member may be one)."""
    j = i + 1
    if term[j:j + 1] == "^":
        j += 1
    if term[j:j + 1] == "]":
        j += 1
    while j < len(term):
        if term.startswith("[:", j) and ":]" in term[j + 2:]:
            j = term.index(":]", j + 2) + 2
        elif term[j] == "\\":
            j += 2
        elif term[j] == "]":
            return j + 1
        else:
            j += 1
    return len(term)


def python_pattern(term):
    """An extended term as Python's re reads it: the POSIX classes and \\w \\W spelt out, \\xHH the
    character of that code page 437 byte, π the line end; the rest is Python's own syntax. Where a text
    ends with a line end, no line starts after it (as grep reads a file), so "^" does not match there."""
    out, i, open_class = [], 0, False
    while i < len(term):
        c = term[i]
        if c == "\\" and i + 1 < len(term):
            e = term[i + 1]
            i += 2
            if e in "wW":
                chars = in_class(WORD if e == "w" else NOT_WORD)
                out.append(chars if open_class else "[" + chars + "]")
            elif e == "x":
                out.append(re.escape(CP437[int(term[i:i + 2], 16)].replace(LINE_END, "\n")))
                i += 2
            else:
                out.append(c + e)
            continue
        if open_class and term.startswith("[:", i) and ":]" in term[i + 2:]:
            end = term.index(":]", i + 2)
            out.append(in_class(POSIX[term[i + 2:end]]))
            i = end + 2
            continue
        if not open_class and c == "[":
            open_class = True
            first = i + 1 + (term[i + 1:i + 2] == "^")
            out.append(term[i:first])
            if term[first:first + 1] == "]":
                out.append("\\]")
                first += 1
            i = first
            continue
        if open_class and c == "]":
            open_class = False
        if not open_class and c == "^":
            out.append("(?:\\A|^(?!\\Z))")
        else:
            out.append("\\[" if open_class and c == "[" else "\n" if c == LINE_END else c)
        i += 1
    return "".join(out)


def levels_of(expression, regex):
    """The levels of an expression, each its term and the operator after it, and whether the last
    level is negated. With regex, a "\\", a class and a group keep their marks in the term."""
    levels, term, bangs, depth, i = [], "", 0, 0, 0
    while i < len(expression):
        c = expression[i]
        if regex and c == "\\":
            term += expression[i:i + 2]
            i += 2
            continue
        if regex and c == "[":
            end = class_end(expression, i)
            term += expression[i:end]
            i = end
            continue
        if c in "()":
            if regex:
                depth += 1 if c == "(" else -1
                term += c
        elif c == "!" and depth == 0:
            bangs += 1
        elif c in "&|" and depth == 0:
            levels.append((term, c))
            term, bangs = "", 0  # an operator ends the "!" of its level
        else:
            term += c
        i += 1
    levels.append((term, None))
    return levels, bangs > 0


def term_lines(data):
    """The terms of a -f file: each line whole, without its DOS "\\r"; no term after a last line end."""
    terms = data.decode("utf-8").split("\n")
    if terms[-1] == "":
        terms.pop()
    return [t[:-1] if t.endswith("\r") else t for t in terms]


class Model:
    """What a command line asks for, as the model reads it: its options; each expression (the operand,
    every -e) as levels, trailing blanks left out; each line of -f as a level of its own."""

    def __init__(self, args, files, stdin=b""):
        self.options, items = set(), []
        args = iter(args)
        for arg in args:
            if arg in ("-w", "-E", "-i"):
                self.options.add(arg)
            elif arg == "-e":
                items.append(("expression", next(args)))
            elif arg == "-f":
                path = next(args)
                items += [("term", t) for t in term_lines(stdin if path == "-" else files[path])]
            else:
                items.append(("expression", arg))
        regex = "-E" in self.options
        self.queries = [levels_of(text.rstrip(" "), regex) if kind == "expression" else ([(text, None)], False)
                        for kind, text in items]
        self.patterns = {}

    def pattern(self, term):
        """The term as a compiled pattern of Python's re."""
        if term not in self.patterns:
            pattern = python_pattern(term) if "-E" in self.options else re.escape(term.replace(LINE_END, "\n"))
            if "-w" in self.options:
                pattern = "(?<![%s])(?:%s)(?![%s])" % (in_class(WORD), pattern, in_class(WORD))
            flags = (re.MULTILINE if "-E" in self.options else 0) | (re.IGNORECASE if "-i" in self.options else 0)
            self.patterns[term] = re.compile(pattern, flags)
        return self.patterns[term]

    def holds(self, term, text):
        return term == "" or self.pattern(term).search(text) is not None  # every text holds the empty term

    def matches(self, text):
        for levels, negate_last in self.queries:
            # Grouped from the right: the last level first, each one before it joined to what follows.
            value = self.holds(levels[-1][0], text) != negate_last
            for term, operator in reversed(levels[:-1]):
                value = self.holds(term, text) and value if operator == "&" else self.holds(term, text) or value
            if value:
                return True
        return False

    def spans(self, text):
        """The characters of the text that a match shows: every term but the negated last one."""
        marked = [False] * len(text)
        for levels, negate_last in self.queries:
            shown = levels[:-1] if negate_last else levels
            for term, _ in shown:
                if term == "":
                    continue
                for m in self.pattern(term).finditer(text):
                    marked[m.start():m.end()] = [True] * (m.end() - m.start())
        return marked


# Messages of a BBS, each holding a few of the cases of the tables below.
MESSAGES = [
    cp437_lines("Hello all,", "Meet at the café on Friday, 8pm sharp.", "Jürgen brings the Müller files.",
                "Good bye"),
    cp437_lines("From: Jürgen Weiß", "Re: Straße nach Köln", "", "Die Straße ist gesperrt. Grüße aus Köln!"),
    cp437_lines("Re: From: the sysop", "I got your note about the 2400 baud modem.",
                "My modem speed is 14400 now, v42bis and all.", "bye bye now"),
    cp437_lines("The modem speedometer reads 0.", "A modem  speed with two blanks is no phrase."),
    cp437_lines("Greek corner: the Ωmega of filters", "A 4.7kΩ resistor and 20µs timing.",
                "Σigma, σ and Φ φ; δ, ε, τ, α, Γ, Θ"),
    cp437_lines("Use FILE_ID.DIZ and file_name.txt", "name_ and _name", "x² and xⁿ", "costs £5 or ¢50"),
    cp437_lines("crème brûlée recipe", "Naïve question: why does N÷2 fail?"),
    cp437_lines("cat food and dogfood", "catfood is cheap"),
    cp437_lines("R&D says a|b is a pipe", "and A&B is a firm"),
    cp437_lines("I'll see", "you later"),
    cp437_lines("see you at the meet"),
    cp437_lines("Call 555-1212 or 555-12345", "Looooong wait", "xxy and xxxxy"),
    cp437_lines("ÄÖÜ are capitals", "äöü are small"),
    cp437_lines("Tab\tseparated values", "no-break\xa0space"),
    cp437_lines("Mañana, señor", "El Niño is back"),
    cp437_lines("Ça va? Ça marche.", "Æsop's fables, æsthetic"),
    cp437_lines("THE END", "The End?", "the end!"),
    cp437_lines("Ärger über Österreich", "Schön, Mädchen"),
    # One block to the last byte, no line end: a word at the start and one at the end of the text,
    # and the next record's header right after it.
    ("Dialing" + "." * (128 - 7 - 11) + " NO CARRIER").encode("cp437"),
    cp437_lines("Thanks for the file.", "--- GoldED 2.50", " * Origin: RetroNet BBS (1:234/5)"),
    b"",
    cp437_lines("visible") + b"\0" + cp437_lines("hidden modem"),
]

# Lines of -f files, by name.
TERM_FILES = {
    "dos": b"modem\r\nR&D\r\n",
    "empty-line": b"zzz\n\nqqq\n",
    "dos-empty-line": b"zzz\r\n\r\n",
    "marks": "R&D\na|b\n(1:234/5)\nA&B is\n!cat\nKöln)\n".encode(),
    "regex": "(cat|dog)food\n^From:\nR&D\nbye$\nKöln|zzz\n".encode(),
    "no-last-line-end": "zzz\nKöln".encode(),
    "empty": b"",
    "trailing-blank": "nach Köln \n".encode(),
}


def write_records(path, texts):
    """The message file of the texts; each text's header offset and its text as the model reads it."""
    offset, out = 0, []
    with open(path, "wb") as f:
        for text in texts:
            data = record(text)
            out.append((offset, model_text(data[128:])))
            f.write(data)
            offset += len(data)
    return out


def offsets(listing):
    return [int(line.split("\t")[0]) for line in listing.splitlines()]


class TermsTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="maildig-terms-")
        self.file = self.path("bbs.msg")
        self.messages = write_records(self.file, MESSAGES)
        self.files = {}
        for name, data in TERM_FILES.items():
            self.files[self.path(name)] = data
            with open(self.path(name), "wb") as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_search(self, args, stdin=b"", timeout=TIMEOUT):
        result = subprocess.run([SEARCH] + args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout)
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def files_named(self, args):
        """The args with each -f name that is not - made a path of the test's directory."""
        return [self.path(a) if i > 0 and args[i - 1] == "-f" and a != "-" else a for i, a in enumerate(args)]

    def check(self, args, file=None, messages=None, stdin=b"", count=True):
        """The offsets that maildig-search lists for args on the file, and its count, are the model's."""
        file, messages, args = file or self.file, messages or self.messages, self.files_named(args)
        model = Model(args, self.files, stdin)
        expected = [offset for offset, text in messages if model.matches(text)]
        status, out, err = self.run_search([file] + args, stdin)
        self.assertEqual((status, err, offsets(out)), (0 if expected else 1, "", expected))
        if count:
            self.assertEqual(self.run_search(["-c", file] + args, stdin)[1], "%d\n" % len(expected))

    def check_all(self, cases):
        for args in cases:
            with self.subTest(args=args):
                self.check(args)


class WholeWordTest(TermsTestCase):
    def test_whole_words(self):
        self.check_all([
            # Letters beyond ASCII are word characters: é, ü, ß, Ω, µ, Σ around the term.
            ["-w", "caf"], ["-w", "café"], ["-w", "ller"], ["-w", "Müller"], ["-w", "ber"], ["-w", "über"],
            ["-w", "Stra"], ["-w", "Straße"], ["-w", "mega"], ["-w", "Ωmega"], ["-w", "7k"], ["-w", "4"],
            ["-w", "20"], ["-w", "20µs"], ["-w", "igma"], ["-w", "σ"],
            # ⁿ is a letter, but ², £ and ¢ are not.
            ["-w", "x"], ["-w", "5"], ["-w", "50"],
            # At the start and the end of a text, and before a line end.
            ["-w", "Dialing"], ["-w", "CARRIER"], ["-w", "Hello"], ["-w", "meet"], ["-w", "see"], ["-w", "bye"],
            # "_" and digits belong to words.
            ["-w", "name"], ["-w", "_name"], ["-w", "file_name"], ["-w", "FILE"], ["-w", "42"], ["-w", "v42bis"],
            ["-w", "2400"], ["-w", "4400"],
            # A phrase: its blank is the term's own.
            ["-w", "modem speed"], ["-w", "modem"], ["-w", "the end"],
            # Each term of an expression.
            ["-w", "Köln&Stra"], ["-w", "Stra|bye"], ["-w", "modem&!speed"],
            # Text behind the NUL is no text; π is the line end.
            ["-w", "hidden"], ["-w", "seeπyou"], ["CARRIER 1"], [" Dialing"],
            # Without regard to case: É and é, Ü and ü, Σ and σ are pairs of code page 437, which lacks È
            # but has è; the letters of a phrase match in either case.
            ["-w", "-i", "CAFÉ"], ["-w", "-i", "STRAßE"], ["-w", "-i", "mÜller"], ["-w", "-i", "meet"],
            ["-w", "-i", "Σ"], ["-w", "-i", "the end"], ["-w", "-i", "ÇA"], ["-w", "-i", "CRÈME"],
        ])


class ExtendedRegexpTest(TermsTestCase):
    def test_regular_expressions(self):
        self.check_all([
            # Classes of letters beyond ASCII, and ranges by Unicode's order: ÷ lies between à and ü.
            ["-E", "caf[éè]"], ["-E", "Na[à-ü]ve"], ["-E", "N[à-ü]2"], ["-E", "^[Ä-Ü]"], ["-E", "Gr[^a-z]ße"],
            ["-E", "caf\\x82"], ["-E", "-i", "CAF\\x82"],
            # POSIX classes.
            ["-E", "[[:upper:]]{3} are"], ["-E", "^[[:lower:]]{3} "], ["-E", "Gr[[:alpha:]]ße"],
            ["-E", "[[:digit:]]{4,5} baud"], ["-E", "no-break[[:space:]]"], ["-E", "Tab[[:blank:]]"],
            ["-E", "^[[:punct:]]{3} "], ["-E", "x[[:alpha:]]"], ["-E", "x[^[:alpha:] ]"],
            ["-E", "[^[:alnum:][:space:]]{2}"], ["-E", "Call [[:xdigit:]]{3}"],
            ["-E", "x\\w"], ["-E", "\\d\\d\\w"], ["-E", "5\\W"], ["-E", "no-break\\s"], ["-E", "[\\w]{4}_"],
            # Anchors at line ends, and at the start and the end of the text.
            ["-E", "^From:"], ["-E", "bye$"], ["-E", "^bye"], ["-E", "all,$"], ["-E", "CARRIER$"], ["-E", "^Dialing"],
            ["-E", "^Hello"], ["-E", "Weiß\\n"], ["-E", "visible\\n$"],
            # A text ends where its record does, and at its NUL.
            ["-E", "CARRIER."], ["-E", "CARRIER\\s"], ["-E", "\\sDialing"], ["-E", "visible\\nhidden"],
            # | inside a group is the term's, | outside separates two terms.
            ["-E", "(cat|dog)food"], ["-E", "cat|dogfood"], ["-E", "(cat )?food&(dog|cat)food"],
            ["-E", "(A&B) is"], ["-E", "(R&D|A&B) says"],
            # \| \& \! and a class write the marks themselves.
            ["-E", "R\\&D"], ["-E", "a\\|b"], ["-E", "A[&]B"], ["-E", "R\\&D|a\\|b"], ["-E", "end\\!"],
            ["-E", "Köln[!]"], ["-E", "(Köln!)"], ["-E", "Köln&!zzz"], ["-E", "!Köln"],
            # . never crosses a line end; \n, \s and a negated class do.
            ["-E", "see.you"], ["-E", "see\\nyou"], ["-E", "see.*later"], ["-E", "ll see.you"], ["-E", "see\\syou"],
            ["-E", "see[^x]you"], ["-E", "see[π]you"], ["-E", "Tab\\tsep"],
            # Counted repeats.
            ["-E", "5{3}-1{1,2}2{1,2}"], ["-E", "Lo{3,5}ng"], ["-E", "Lo{6,}ng"], ["-E", "Lo{,2}ng"],
            ["-E", "(^| )x{2,3}y"], ["-E", "xx{3}y"], ["-E", "5{3}-(12){2}"], ["-E", "o{,2}ng wait"],
            # With -w.
            ["-E", "-w", "mod(em|ems)"], ["-E", "-w", "[0-9]+"], ["-E", "-w", "\\d{4}"], ["-E", "-w", "x."],
            ["-E", "-w", "Stra.e"], ["-E", "-w", "[[:alpha:]]+ing"], ["-E", "-w", "mod|modem"],
            # Disagreement: -w with an anchor is refused, "embedded start (end) anchors not supported".
            ["-E", "-w", "^the"], ["-E", "-w", "end$"],
            # With -i.
            ["-E", "-i", "crème br[ûu]lée"], ["-E", "-i", "CRÈME"], ["-E", "-i", "^from:"], ["-E", "-i", "ça"],
            ["-E", "-i", "[[:upper:]]{3} are"], ["-E", "-i", "[ä-ü]rger"], ["-E", "-i", "the end[?!]"],
            ["-E", "-i", "-w", "ÇA"], ["-E", "-i", "^[^t]he"], ["-E", "-i", "^[[:lower:]]{3} are"],
            # Terms that may be empty.
            ["-E", ""], ["-E", "zzz|"], ["-E", "zzz*"],
            # Disagreement: a term that matches the empty string never finds the empty text, which the
            # empty term finds (every text holds it); ^$ finds an empty line but not the empty text.
            ["-E", "(|zzz)"], ["-E", "^"], ["-E", "q?"], ["-E", "^$"],
        ])


class TermListTest(TermsTestCase):
    def test_expressions_and_files_of_terms(self):
        long_or = "|".join("zzz%d" % n for n in range(40)) + "|Köln"
        self.check_all([
            ["-e", "cat", "-e", "Köln"], ["-e", "cat&food", "-e", "R&D"], ["-e", "modem&!speed", "-e", "zzz"],
            ["-e", "zzz", "-e", "qqq"], ["-e", "(cat)&(food)"], ["-e", "Köln   "], ["-w", "-e", "bye", "-e", "Stra"],
            ["-f", "dos"], ["-f", "empty-line"], ["-f", "dos-empty-line"], ["-f", "marks"], ["-f", "no-last-line-end"],
            ["-f", "empty"], ["-E", "-f", "regex"], ["-w", "-f", "marks"], ["-i", "-f", "dos"],
            ["-e", "end", "-f", "marks"], ["-f", "dos", "-f", "no-last-line-end"], ["-E", "-e", "^From:", "-e", "bye$"],
            # A line of -f keeps its trailing blanks, an expression does not.
            ["-f", "trailing-blank"], ["nach Köln   "],
            # Plain terms: the marks of regular expressions are characters, parentheses are dropped.
            ["x²"], ["£5"], ["FILE_ID.DIZ"], ["a.b"], ["seeπyou"], ["(1:234/5)"], ["N÷2&!Köln"],
            # Expressions longer than the search field's 63 characters.
            [long_or], ["&".join(["e"] * 40) + "&Köln"], ["-E", long_or + "|^From"], ["-e", long_or],
        ])

    def test_terms_from_standard_input(self):
        for stdin in (b"K\xc3\xb6ln\nR&D\n", b"zzz\n", b""):
            with self.subTest(stdin=stdin):
                self.check(["-f", "-"], stdin=stdin)
        self.check(["-w", "-f", "-", "-e", "bye"], stdin=b"Stra\r\n")

    def test_thousands_of_terms(self):
        syllables = "ba ko ri mu te sa no li pe do ga vi zu he ma to ke ru".split()
        words = [a + b + c for a in syllables for b in syllables for c in syllables]
        random.Random(437).shuffle(words)
        terms, others = words[:5000], words[5000:]
        generator = random.Random(1994)
        texts = []
        for n in range(40):
            picked = generator.sample(others, 6)
            if n % 4 == 0:
                picked.append(generator.choice(terms))
            if n % 5 == 1:
                picked.append("x" + generator.choice(terms) + "x")  # inside a word
            if n % 6 == 2:
                picked.append(generator.choice(terms).capitalize())
            texts.append(cp437_lines("Words of the day:", ", ".join(picked), "--- Word Mail 1.0"))
        file = self.path("words.msg")
        messages = write_records(file, texts)
        self.files[self.path("terms")] = "\n".join(terms).encode() + b"\n"
        with open(self.path("terms"), "wb") as f:
            f.write(self.files[self.path("terms")])
        for options in ([], ["-w"], ["-i"], ["-E", "-w", "-i"]):
            with self.subTest(options=options):
                self.check(options + ["-f", "terms"], file=file, messages=messages, count=False)


def other_cases(c):
    """The letters of another case than c, as Unicode's simple case mappings give them."""
    return {d for d in (c.lower(), c.upper()) if len(d) == 1 and d != c}


class IgnoreCaseTest(TermsTestCase):
    def test_every_letter_in_every_case(self):
        letters = [c for c in ALPHABET if other_cases(c)]
        file = self.path("letters.msg")
        messages = write_records(file, [cp437_lines("<%s>" % c) for c in letters])
        # The letters of the code page, so that every pair it holds is tried from both sides, and the
        # letters of every case it lacks: À for à, Δ for δ, ẞ for ß (whose upper case is two letters),
        # γ for Γ, and those whose mapping leads to a letter of it (K, the Kelvin sign, to k).
        lacking = {d for c in letters for d in other_cases(c) if d not in CP437} | {"\u1e9e"}
        lacking |= {chr(u) for u in range(0x80, 0x10000) if chr(u) not in CP437
                    and other_cases(chr(u)) & set(letters)}
        self.assertTrue({"À", "È", "Û", "Δ", "γ", "Ÿ", "\u212a"} <= lacking)
        # Π is the capital of π, whose byte 0xE3 ends the lines of a text, which holds no π: -i takes
        # it as a letter the code page lacks (below).
        lacking.discard("Π")
        lacking.discard("\u03d6")  # ϖ, the pi symbol
        for letter in letters + sorted(lacking):
            with self.subTest(letter=letter, code="U+%04X" % ord(letter)):
                self.check(["-i", letter], file=file, messages=messages, count=False)

    def test_a_character_that_code_page_437_lacks_in_every_case(self):
        self.files[self.path("lacking")] = "modem\n\u0416\n".encode()
        with open(self.path("lacking"), "wb") as f:
            f.write(self.files[self.path("lacking")])
        cases = [
            (["-i", "\u0416"], "\u0416"), (["-i", "caf\u20ac"], "\u20ac"), (["-i", "\u0142"], "\u0142"),
            (["-i", "-e", "x|\u0416"], "\u0416"), (["-i", "-f", "lacking"], "\u0416"),
            (["-E", "-i", "[\u0416]"], "\u0416"), (["-i", "\u03a0"], "\u03a0"),
        ]
        for args, character in cases:
            with self.subTest(args=args):
                status, out, err = self.run_search([self.file] + self.files_named(args))
                self.assertEqual((status, out), (2, ""))
                self.assertTrue(err.startswith("maildig-search: "), err)
                self.assertIn("'%s' (U+%04X), which code page 437 lacks in every case\n"
                              % (character, ord(character)), err)


class InvalidPatternTest(TermsTestCase):
    def test_invalid_patterns(self):
        for term in ["a(", "[z-a]", "\\1", "x{3,1}", "a)", "[abc", "(x", "[é-a]", "x{2,1}y|fine"]:
            # Invalid in the model too.
            with self.assertRaises(re.error):
                for level, _ in levels_of(term, True)[0]:
                    re.compile(python_pattern(level))
            self.files[self.path("invalid")] = term.encode() + b"\n"
            with open(self.path("invalid"), "wb") as f:
                f.write(self.files[self.path("invalid")])
            for args in (["-E", term], ["-E", "-e", "cat", "-e", term], ["-E", "-w", "-f", "invalid"]):
                with self.subTest(args=args):
                    status, out, err = self.run_search([self.file] + self.files_named(args))
                    self.assertEqual((status, out), (2, ""))
                    self.assertRegex(err, r"\Amaildig-search: [^\n]+\n\Z")


# A class of every byte a text can hold, the line end included, each written as itself.
EVERY_BYTE = "[" + "".join("\\" + c if c in "\\]^-[" else c for c in CP437[1:]) + "]"


class BacktrackingTest(TermsTestCase):
    def test_patterns_that_make_a_backtracking_engine_hang(self):
        # Long lines of one letter, more than a text holds; the model (which backtracks) decides a short
        # line of the same letter, since the answer is the same for every length.
        file = self.path("long.msg")
        long_lines = [b"a" * 61440, b"x" * 61440, cp437_lines("aab xxy")]
        messages = [(offset, text) for (offset, _), text in zip(write_records(file, long_lines),
                                                                  ["a" * 8, "x" * 8, "aab xxy\n"])]
        for args in (["-E", "(a+)+$"], ["-E", "(a+)+b"], ["-E", "(a|aa)+b"], ["-E", "(a*)*b"], ["-E", "(x|x|x)*y"],
                     ["-E", "(.*)*z"], ["-E", "(.*){1,64}z"], ["-E", EVERY_BYTE + "*z"],
                     ["-E", "(" + EVERY_BYTE + "|x)*z"], ["-E", "-w", "(.*)*z"], ["-E", "-i", "(X|X|X)*Y"],
                     # Disagreement: refused, "embedded end anchors not supported" (-w with an anchor).
                     ["-E", "-w", "(a+)+$"]):
            with self.subTest(args=args):
                model = Model(args, {})
                expected = [offset for offset, text in messages if model.matches(text)]
                status, out, err = self.run_search([file] + args, timeout=DEADLINE)
                self.assertEqual((status, err, offsets(out)), (0 if expected else 1, "", expected))
        # The highlights of a match that spans the whole line.
        status, out, _ = self.run_search(["-p", "--color=always", file, "-E", "(a+)+$"], timeout=DEADLINE)
        self.assertEqual(status, 0)
        self.assertIn("\x1b[1;31m" + "a" * 100, out)


# For the highlights: each term's matches in the model's spans.
COLOR_ON, COLOR_OFF = "\x1b[1;31m", "\x1b[m"
HEADER = "Date: 01-02-94 12:34\nFrom: SENDER\nTo: ALL\nSubject: Subject\n\n"


def printed(text, marked):
    """A message as -p --color=always --kludges prints it: its lines without the padding of the last
    block, the marked characters coloured up to each line end; a tab shows as its glyph."""
    out, start = [HEADER], 0
    body = text.rstrip(" ")
    parts = body.split("\n")
    if parts[-1] == "":
        parts.pop()
    for line in parts:
        on = False
        for i, c in enumerate(line):
            if marked[start + i] != on:
                on = marked[start + i]
                out.append(COLOR_ON if on else COLOR_OFF)
            out.append("\u25cb" if c == "\t" else c)
        out.append(COLOR_OFF + "\n" if on else "\n")
        start += len(line) + 1
    return "".join(out)


class HighlightTest(TermsTestCase):
    def test_the_spans_of_the_matches(self):
        for args in (["-w", "café"], ["-w", "modem"], ["-w", "σ"], ["-w", "-i", "the end"], ["-w", "Köln&!zzz"],
                     ["-E", "Stra(ß|ss)e"], ["-E", "^From:|bye$"], ["-E", "-w", "[0-9]+"], ["-E", "x{2,3}y"],
                     ["-E", "-i", "ça"], ["-E", "see\\nyou"], ["-E", "[[:upper:]]{2,}"],
                     ["-e", "Köln", "-e", "Straße"], ["-i", "CRÈME"], ["-w", "-f", "marks"]):
            with self.subTest(args=args):
                args = self.files_named(args)
                model = Model(args, self.files)
                expected = "\n".join(printed(text, model.spans(text)) for _, text in self.messages
                                     if model.matches(text))
                status, out, err = self.run_search(["-p", "--color=always", "--kludges", self.file] + args)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, expected)


if __name__ == "__main__":
    unittest.main()
