// Reading the command line with getopt_long.
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/cp437.h"
#include "dates.h"
#include "qwk/cp437text.h"

const char USAGE[] =
    "usage: maildig-search [-c] FILE EXPRESSION\n"
    "       maildig-search [OPTION]... [FILE]... [EXPRESSION]\n"
    "       maildig-search [OPTION]... -e EXPRESSION... | -f FILE... [FILE]...\n";

// This text, LONG_OPTIONS and the letters given to getopt_long describe the same options and have
// to change together. The spelling --colour is taken too but not listed here.
const char HELP[] =
    "Lists the messages of a QWK message file whose text holds EXPRESSION: header offset, date,\n"
    "time, sender and subject, tab-separated. Without FILE, every conference that config.qwk lists\n"
    "is searched, and each line starts with the board and the conference.\n"
    "A FILE may also be a QWK packet (an archive of any format maildig-import reads, or an unpacked\n"
    "packet directory), or a directory searched for the packets in it: a packet is searched where it\n"
    "lies, and each line starts with its file and the conference.\n"
    "\n"
    "Where to search:\n"
    "  -C, --directory=DIR    read config.qwk in DIR, and every path from there (FILE too)\n"
    "      --board=NAME       only this board (its directory or its name, a packet's BBS ID; may be\n"
    "                         repeated)\n"
    "      --conference=NAME  only this conference (its file or its description, a packet's\n"
    "                         conference by name or number; may be repeated)\n"
    "  -j, --jobs=N           search N conferences, pieces or packets at a time (default: one per\n"
    "                         processor)\n"
    "What to find (letter case does not matter in the header fields):\n"
    "  -e, --regexp=EXPRESSION  find EXPRESSION too (may be repeated; then no EXPRESSION operand)\n"
    "  -f, --file=FILE        find each line of FILE as a term (may be repeated; - is standard input)\n"
    "  -i, --ignore-case      letters of the terms match without regard to case\n"
    "  -w, --word-regexp      a term matches only as a whole word\n"
    "  -E, --extended-regexp  each term is an extended regular expression\n"
    "      --from=TEXT        the sender holds TEXT\n"
    "      --to=TEXT          the addressee holds TEXT\n"
    "      --subject=TEXT     the subject holds TEXT\n"
    "      --since=DATE       written on DATE or later (YYYY-MM-DD or MM-DD-YY)\n"
    "      --until=DATE       written on DATE or earlier\n"
    "What to print:\n"
    "  -c, --count            the number of matches: one line per conference, then the total\n"
    "  -l, --files-with-matches  only the conferences (or FILE) with a match\n"
    "  -p, --print            the matching messages in full, headers then text\n"
    "      --mbox             the matching messages as an mbox mailbox\n"
    "      --json             one JSON object per match (with -p, its text too)\n"
    "      --thread           the messages of the matches' threads too, in file order\n"
    "      --kludges          keep the kludge, tear and origin lines in -p, list them in --json\n"
    "      --color[=WHEN]     highlight the terms in -p output: never, auto (on a terminal), always\n"
    "      --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "      --complete=WHAT    for completion scripts: list the names that --board (WHAT=boards) or\n"
    "                         --conference (WHAT=conferences, on the boards of --board) takes\n"
    "Options may come before, between and after FILE and EXPRESSION; -- ends them, so that an\n"
    "EXPRESSION (or a FILE) that begins with - is written after --.\n"
    "\n"
    "The expression is read as the search field of maildig reads it, but of any length:\n"
    "  terms joined by & (and) and | (or), of equal rank and grouped from the right:\n"
    "    cat|dog&fish is cat, or dog and fish;\n"
    "  ! inverts the last term only (cat&!dog); parentheses are dropped, but must balance;\n"
    "  blanks belong to the terms, letter case matters, a line end is the character \xCF\x80 (0xE3).\n"
    "With -E, ( ) group within a term, and & | ! inside a group or a class [ ] belong to it\n"
    "(\\& \\| \\! write them alone); ^ and $ match at line ends. Every -e, every line of -f and\n"
    "EXPRESSION are OR'ed. An empty expression matches every message, and every match is listed.\n"
    "Exit status: 0 matches, 1 none, 2 error (also when a conference could not be searched).\n";

namespace {

// The codes of options without a letter start at 256, above every character, so that they never
// collide with the letters in the one switch that handles both.
enum LongOnly {
  OPTION_BOARD = 256,
  OPTION_CONFERENCE,
  OPTION_FROM,
  OPTION_TO,
  OPTION_SUBJECT,
  OPTION_SINCE,
  OPTION_UNTIL,
  OPTION_MBOX,
  OPTION_JSON,
  OPTION_COLOR,
  OPTION_THREAD,
  OPTION_KLUDGES,
  OPTION_HELP,
  OPTION_VERSION,
  OPTION_COMPLETE,
};

// With a null third member getopt_long returns the fourth, so a long option with a letter ends in
// the same case as that letter. optionName indexes this table with the position getopt_long
// reports, and the entry of zeros marks its end.
const option LONG_OPTIONS[] = {
    {"count", no_argument, nullptr, 'c'},
    {"files-with-matches", no_argument, nullptr, 'l'},
    {"print", no_argument, nullptr, 'p'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"word-regexp", no_argument, nullptr, 'w'},
    {"extended-regexp", no_argument, nullptr, 'E'},
    {"regexp", required_argument, nullptr, 'e'},
    {"file", required_argument, nullptr, 'f'},
    {"directory", required_argument, nullptr, 'C'},
    {"jobs", required_argument, nullptr, 'j'},
    {"board", required_argument, nullptr, OPTION_BOARD},
    {"conference", required_argument, nullptr, OPTION_CONFERENCE},
    {"from", required_argument, nullptr, OPTION_FROM},
    {"to", required_argument, nullptr, OPTION_TO},
    {"subject", required_argument, nullptr, OPTION_SUBJECT},
    {"since", required_argument, nullptr, OPTION_SINCE},
    {"until", required_argument, nullptr, OPTION_UNTIL},
    {"mbox", no_argument, nullptr, OPTION_MBOX},
    {"json", no_argument, nullptr, OPTION_JSON},
    {"color", optional_argument, nullptr, OPTION_COLOR},
    {"colour", optional_argument, nullptr, OPTION_COLOR},
    {"thread", no_argument, nullptr, OPTION_THREAD},
    {"kludges", no_argument, nullptr, OPTION_KLUDGES},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"complete", required_argument, nullptr, OPTION_COMPLETE},
    {nullptr, 0, nullptr, 0},
};

// The message for a bad -j spells this limit out and has to change with it.
constexpr int MAX_JOBS = 1024;

// A command-line text in code page 437, as the message files hold it: UTF-8 characters become their
// CP437 bytes (with caseless, a letter the code page has only in another case becomes that letter),
// and bytes that are not UTF-8 are taken as CP437 bytes already. False for a character that code page
// 437 lacks, with *missing naming it.
bool toCp437(const std::string& argument, std::string* out, bool caseless, std::string* missing) {
  out->clear();
  for (size_t pos = 0; pos < argument.size();) {
    // decodeUtf8 moves pos on, so the start is kept: to copy a byte that is not UTF-8, and to
    // quote the character in the error.
    const size_t start = pos;
    const int32_t c = decodeUtf8(argument, pos);
    if (c < 0) {
      *out += argument[start];
      // For example a lone 0x82, which can't begin a UTF-8 character, goes through unchanged.
      continue;
    }
    // ASCII, control characters included, stands for itself.
    const uint32_t u = static_cast<uint32_t>(c);
    const int byte = c < 0x80 ? c : caseless ? unicodeToCp437Caseless(u) : unicodeToCp437(u);
    // The euro sign, for one, is reported as U+20AC. The text is only the end of a sentence:
    // callers put the option or the file and "holds" before it. *out is left with what was
    // converted so far.
    if (byte < 0) {
      char code[16];
      snprintf(code, sizeof code, "U+%04X", u);
      *missing = "'" + argument.substr(start, pos - start) + "' (" + code + "), which code page 437 lacks" +
                 (caseless ? " in every case" : "");
      return false;
    }
    *out += static_cast<char>(byte);
  }
  return true;
}

// Holds the caller's two error outputs, so that parseOptions can report a failure and leave in one
// return statement.
struct Parse {
  std::string* error;
  bool* usage;

  ParseResult fail(const std::string& text, bool withUsage) {
    *error = text;
    *usage = withUsage;
    return PARSE_ERROR;
  }
};

// The name of the option getopt_long has just read, as the user wrote it: by the long option's index,
// or by its letter.
std::string optionName(int code, int longIndex) {
  // longIndex is 0 or more only for a long option: the loop sets it to -1 before each call, and
  // getopt_long leaves it alone for a letter.
  if (longIndex >= 0) return std::string("--") + LONG_OPTIONS[longIndex].name;
  return std::string("-") + static_cast<char>(code);
}

// A number of jobs: decimal digits only (no blank or sign, which strtol would let pass at the start
// only), from 1 to MAX_JOBS; 0 for anything else.
int jobsOf(const std::string& text) {
  int jobs = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    // The cap keeps the product from overflowing however many digits follow: 99999 goes 9, 99,
    // 999, 1025, 1025 and is then refused. Once reached, the cap is never left, as ten times 1025
    // is above it again. An empty text stays at 0 and is refused as well.
    jobs = std::min(jobs * 10 + (c - '0'), MAX_JOBS + 1);
  }
  return jobs <= MAX_JOBS ? jobs : 0;
}

}  // namespace

bool hasHeaderFilter(const Options& o) {
  // The flags count and not the texts, so --from= with nothing after it is a filter too. For the
  // dates 0 means not given, which works because parseOptions refuses a date that parses to 0.
  return o.fromGiven || o.toGiven || o.subjectGiven || o.since != 0 || o.until != 0;
}

// Works in two stages. The loop mostly just stores what each option says; whatever depends on
// several options waits until it has ended: the output mode, the order of the dates, the split of
// the operands and the conversion of the expressions, which needs the final -i. Errors inside the
// loop, --help and --version return at once, so whichever comes first on the line decides.
ParseResult parseOptions(int argc, char** argv, Options* o, std::string* error, bool* usage) {
  Parse parse{error, usage};
  *o = Options{};
  bool count = false, files = false, print = false, mbox = false, json = false;
  optind = 0;  // from the start, with getopt's state reset
  opterr = 1;  // getopt_long says itself what it refused, in the words of every GNU program
  std::string sinceText, untilText;  // the dates as written, for the message when they contradict
  // -e as written, by the option's name as given: -i, which may follow, decides how they read.
  std::vector<std::pair<std::string, std::string>> expressions;
  // getopt_long moves the operands behind the options, so that options may stand anywhere, as in grep.
  for (;;) {
    int longIndex = -1;
    // A colon after a letter means that it takes an argument. A new letter has to be added here as
    // well as in LONG_OPTIONS, which only ties the long name to it.
    const int code = getopt_long(argc, argv, "clpiwEe:f:C:j:", LONG_OPTIONS, &longIndex);
    if (code == -1) break;
    // The text is empty because getopt_long has already printed its own message; only the usage is
    // asked for.
    if (code == '?') return parse.fail("", true);
    const std::string argument = optarg != nullptr ? optarg : "";
    std::string cp437, missing;
    switch (code) {
      // The output modes are only noted here, so that their order and repetition don't matter;
      // conflicts are counted after the loop.
      case 'c': count = true; break;
      case 'l': files = true; break;
      case 'p': print = true; break;
      case 'i': o->ignoreCase = true; break;
      case 'w': o->wholeWord = true; break;
      case 'E': o->regex = true; break;
      case 'e': expressions.emplace_back(optionName(code, longIndex), argument); break;
      case 'f':
        if (argument.empty()) return parse.fail(optionName(code, longIndex) + ": the file name is empty", true);
        o->termFiles.push_back(argument);
        break;
      case 'C':
        // Refused rather than taken for the current directory: most likely a value that went missing.
        if (argument.empty()) return parse.fail(optionName(code, longIndex) + ": the directory name is empty", true);
        o->directory = argument;
        break;
      case 'j':
        // A repeated -j replaces the one before. 0 can stand for a refused text because it is no
        // valid number of jobs.
        o->jobs = jobsOf(argument);
        if (o->jobs == 0)
          return parse.fail(optionName(code, longIndex) + ": " + argument + ": not a number of jobs from 1 to 1024", false);
        break;
      case OPTION_BOARD:
      case OPTION_CONFERENCE:
      case OPTION_FROM:
      case OPTION_TO:
      case OPTION_SUBJECT:
        // The header fields match without regard to case, and so may hold a letter in another case.
        if (!toCp437(argument, &cp437, code != OPTION_BOARD && code != OPTION_CONFERENCE, &missing))
          return parse.fail(optionName(code, longIndex) + ": holds " + missing, false);
        // Boards and conferences add up when repeated, while for the three header texts the last
        // one given counts.
        if (code == OPTION_BOARD) o->boards.push_back(cp437);
        if (code == OPTION_CONFERENCE) o->conferences.push_back(cp437);
        if (code == OPTION_FROM) o->from = cp437, o->fromGiven = true;
        if (code == OPTION_TO) o->to = cp437, o->toGiven = true;
        if (code == OPTION_SUBJECT) o->subject = cp437, o->subjectGiven = true;
        break;
      case OPTION_SINCE:
      case OPTION_UNTIL: {
        // 0 means both "no date" here and "not given" in Options, so it must never be stored as a
        // date.
        const int32_t day = parseDateArgument(argument);
        if (day == 0)
          return parse.fail(optionName(code, longIndex) + ": " + argument + ": not a date (YYYY-MM-DD or MM-DD-YY)", false);
        (code == OPTION_SINCE ? o->since : o->until) = day;
        (code == OPTION_SINCE ? sinceText : untilText) = argument;
        break;
      }
      case OPTION_MBOX: mbox = true; break;
      case OPTION_JSON: json = true; break;
      case OPTION_COLOR:
        // The test is on optarg because `argument` is empty both for a bare --color, which means
        // auto, and for "--color=", which is refused below.
        if (optarg == nullptr || argument == "auto") o->color = COLOR_AUTO;
        else if (argument == "always") o->color = COLOR_ALWAYS;
        else if (argument == "never") o->color = COLOR_NEVER;
        else return parse.fail(optionName(code, longIndex) + ": " + argument + ": not never, auto or always", false);
        break;
      case OPTION_THREAD: o->thread = true; break;
      case OPTION_KLUDGES: o->kludges = true; break;
      case OPTION_HELP: return PARSE_HELP;
      case OPTION_VERSION: return PARSE_VERSION;
      case OPTION_COMPLETE:
        if (argument == "boards") o->complete = COMPLETE_BOARDS;
        else if (argument == "conferences") o->complete = COMPLETE_CONFERENCES;
        else return parse.fail(optionName(code, longIndex) + ": " + argument + ": not boards or conferences", false);
        break;
      default: break;
    }
  }
  // A completion script's question, which needs only -C and --board: the rest of the line is not checked.
  if (o->complete != COMPLETE_NONE) return PARSE_RUN;

  // -p adds the texts to --json; every other pair of output modes contradicts itself.
  const int modes = count + files + mbox + json + (print && !json);
  // The flags are added up as 0 or 1: --json with -p makes 1 and passes, --mbox with -p makes 2
  // and is refused. None at all is fine and gives the plain list.
  if (modes > 1) return parse.fail("-c, -l, -p, --mbox and --json choose different outputs; give one (or -p with --json)", true);
  // After the check above only json and print can both be set, so of this order it matters only
  // that json is asked before print.
  o->output = count ? OUTPUT_COUNT : files ? OUTPUT_FILES : mbox ? OUTPUT_MBOX : json ? OUTPUT_JSON
            : print ? OUTPUT_PRINT : OUTPUT_LIST;
  o->jsonText = json && print;
  // Both limits must be given before they are compared, as 0 would otherwise pass for a very early
  // day. Equal dates are allowed and select one day.
  if (o->since != 0 && o->until != 0 && o->since > o->until)
    return parse.fail("--since " + sinceText + " is later than --until " + untilText, true);

  // The loop has left the operands at the end of argv, from optind on. With "A B cat" the files
  // are A and B and the expression is cat; with "-e dog A B" both operands are files.
  const int operands = argc - optind;
  const bool termsGiven = !expressions.empty() || !o->termFiles.empty();
  // Header filters alone are enough without operands. They don't change how operands are read,
  // though: in "--from=BOB X" X is the expression and not a file.
  if (operands == 0 && !termsGiven && !hasHeaderFilter(*o))
    return parse.fail("give an EXPRESSION or a header filter (an empty EXPRESSION matches every message)", true);
  // With -e or -f every operand is a FILE, as in grep; else the last is the expression.
  for (int i = optind; i < argc - (termsGiven ? 0 : 1); i++) o->files.emplace_back(argv[i]);
  // Converts one expression, then drops the blanks at its end, so that "cat " is searched as "cat"
  // and one of blanks only becomes the empty expression. On failure it has already filled in the
  // error, and the caller only has to return PARSE_ERROR. It must run after the loop, since it
  // reads ignoreCase.
  auto expressionOf = [&](const std::string& text, std::string* out, const std::string& what) {
    std::string missing;
    if (!toCp437(text, out, o->ignoreCase, &missing)) {
      parse.fail(what + " holds " + missing, false);
      return false;
    }
    while (!out->empty() && out->back() == ' ') out->pop_back();
    return true;
  };
  for (const auto& [name, text] : expressions) {
    // The slot is added first and then filled in place, so each expression keeps its position on
    // the command line.
    o->expressions.emplace_back();
    if (!expressionOf(text, &o->expressions.back(), name + ": " + text + ":")) return PARSE_ERROR;
  }
  // Without operands the expression stays empty, as when only header filters are given, or when
  // all terms come from -e and -f.
  if (operands > 0 && !termsGiven && !expressionOf(argv[argc - 1], &o->expression, "the expression")) return PARSE_ERROR;
  return PARSE_RUN;
}

// Appends to *terms, so that several files can add to one list. An error in a later line leaves
// the terms of the lines before it there, so the list is complete only when this returns true.
// ignoreCase must be the final setting, as it decides which characters can be converted.
bool readTermFile(const std::string& path, bool ignoreCase, std::vector<std::string>* terms, std::string* error) {
  // A file that is really named "-" can still be reached as "./-".
  FILE* file = path == "-" ? stdin : fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  std::string bytes;
  char buffer[1 << 16];
  // fread returns 0 at the end of the file and on an error alike; ferror tells the two apart
  // afterwards.
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  const bool failed = ferror(file) != 0;
  // Kept before fclose, which may change errno.
  const int readError = errno;
  // Standard input was not opened here and is left open.
  if (file != stdin) fclose(file);
  if (failed) {
    *error = path + ": " + strerror(readError);
    return false;
  }
  size_t line = 0;
  // A line end closes a line and doesn't begin another: "cat\n\ndog\n" gives "cat", an empty term
  // and "dog", with none after the last line end. An empty file adds no term and is no error.
  for (size_t start = 0; start < bytes.size(); line++) {
    size_t end = bytes.find('\n', start);
    // The last line counts even without a line end; start then moves past the size, which ends the
    // loop.
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(start, end - start), cp437, missing;
    start = end + 1;
    // Takes off the carriage return of a CR LF line end, which would otherwise become part of the
    // term. Only one is dropped, and only at the end.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!toCp437(text, &cp437, ignoreCase, &missing)) {
      *error = path + ":" + std::to_string(line + 1) + ": holds " + missing;
      return false;
    }
    // Unlike an expression from the command line, a line keeps the blanks at its end as part of
    // the term.
    terms->push_back(cp437);
  }
  return true;
}
