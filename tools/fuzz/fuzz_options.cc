// Fuzzes maildig-search's command line against a plain model written here. The model reads the options
// as getopt_long documents it (plaingetopt), then each option's value (directories, numbers of jobs,
// dates, colours, texts in code page 437, what --complete lists), the outputs, the dates against each
// other and the operands.
// What the program makes of the line, its error or what getopt_long told, must be the model's.
//
// Input: the arguments, each ended by a NUL; the bytes after the last NUL are one argument more.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "fuzzfile.h"
#include "plainformats.h"
#include "plaingetopt.h"
#include "test_options.h"

namespace {

constexpr size_t MOST_ARGUMENTS = 32;
constexpr size_t MOST_EXPRESSION = 63;  // the search field's width
constexpr int MOST_JOBS = 1024;

// In the program's order; color and colour are one option under two names.
const PlainLongOption LONGS[] = {
    {"count", TAKES_NONE, 'c'}, {"files-with-matches", TAKES_NONE, 'l'}, {"print", TAKES_NONE, 'p'},
    {"ignore-case", TAKES_NONE, 'i'}, {"directory", TAKES_ONE, 'C'}, {"jobs", TAKES_ONE, 'j'},
    {"board", TAKES_ONE, 'b'}, {"conference", TAKES_ONE, 'n'}, {"from", TAKES_ONE, 'f'}, {"to", TAKES_ONE, 't'},
    {"subject", TAKES_ONE, 's'}, {"since", TAKES_ONE, 'S'}, {"until", TAKES_ONE, 'U'}, {"mbox", TAKES_NONE, 'm'},
    {"json", TAKES_NONE, 'J'}, {"color", TAKES_MAYBE, 'o'}, {"colour", TAKES_MAYBE, 'o'}, {"thread", TAKES_NONE, 'T'},
    {"kludges", TAKES_NONE, 'K'}, {"help", TAKES_NONE, 'h'}, {"version", TAKES_NONE, 'v'},
    {"complete", TAKES_ONE, 'X'},
};
const PlainOptionTable TABLE = {"maildig-search", LONGS, std::size(LONGS), "clpiCj", "Cj"};

struct Model {
  ParseResult result = PARSE_RUN;
  Options options;
  std::string error, told;
  std::string sinceText, untilText;
  bool usage = false;
  bool count = false, files = false, print = false, mbox = false, json = false;

  bool done() const { return result != PARSE_RUN; }
  void fail(const std::string& what, bool withUsage) {
    result = PARSE_ERROR;
    error = what;
    usage = withUsage;
  }
};

// Text in code page 437: a UTF-8 character becomes the byte whose glyph it is, ASCII itself; a byte
// that starts no character stays as it is.
bool plainCp437(const std::string& text, std::string* out) {
  out->clear();
  for (size_t at = 0; at < text.size();) {
    const PlainCharacter c = plainUtf8At(text, at);
    if (c.codepoint < 0) {
      *out += text[at++];
      continue;
    }
    at += c.length;
    int byte = c.codepoint < 0x80 ? c.codepoint : -1;
    for (int b = 1; b < 256 && byte < 0; b++)
      if (cp437ToUnicode(static_cast<uint8_t>(b)) == static_cast<uint32_t>(c.codepoint)) byte = b;
    if (byte < 0) return false;
    *out += static_cast<char>(byte);
  }
  return true;
}

// Decimal digits whose number is from 1 to MOST_JOBS; 0 otherwise.
int plainJobs(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const std::string significant = text.substr(std::min(text.find_first_not_of('0'), text.size()));
  if (significant.size() > 4) return 0;
  const int jobs = significant.empty() ? 0 : std::stoi(significant);
  return jobs <= MOST_JOBS ? jobs : 0;
}

// One option read, under the name the user wrote (the letter, or the long option's whole name).
void apply(Model& m, char key, const std::string& name, const std::string* value) {
  Options& o = m.options;
  std::string cp437;
  switch (key) {
    case 'c': m.count = true; break;
    case 'l': m.files = true; break;
    case 'p': m.print = true; break;
    case 'm': m.mbox = true; break;
    case 'J': m.json = true; break;
    case 'i': o.ignoreCase = true; break;
    case 'C':
      if (value->empty()) m.fail(name + ": the directory name is empty", true);
      o.directory = *value;
      break;
    case 'j':
      o.jobs = plainJobs(*value);
      if (o.jobs == 0) m.fail(name + ": " + *value + ": not a number of jobs from 1 to 1024", false);
      break;
    case 'b':
    case 'n':
    case 'f':
    case 't':
    case 's':
      if (!plainCp437(*value, &cp437)) {
        m.fail(name + ": holds a character outside code page 437", false);
        break;
      }
      if (key == 'b') o.boards.push_back(cp437);
      if (key == 'n') o.conferences.push_back(cp437);
      if (key == 'f') o.from = cp437, o.fromGiven = true;
      if (key == 't') o.to = cp437, o.toGiven = true;
      if (key == 's') o.subject = cp437, o.subjectGiven = true;
      break;
    case 'S':
    case 'U': {
      const int32_t day = plainDate(*value);
      if (day == 0) m.fail(name + ": " + *value + ": not a date (YYYY-MM-DD or MM-DD-YY)", false);
      (key == 'S' ? o.since : o.until) = day;
      (key == 'S' ? m.sinceText : m.untilText) = *value;
      break;
    }
    case 'o':
      if (value == nullptr || *value == "auto") o.color = COLOR_AUTO;
      else if (*value == "always") o.color = COLOR_ALWAYS;
      else if (*value == "never") o.color = COLOR_NEVER;
      else m.fail(name + ": " + *value + ": not never, auto or always", false);
      break;
    case 'T': o.thread = true; break;
    case 'K': o.kludges = true; break;
    case 'h': m.result = PARSE_HELP; break;
    case 'v': m.result = PARSE_VERSION; break;
    case 'X':
      if (*value == "boards") o.complete = COMPLETE_BOARDS;
      else if (*value == "conferences") o.complete = COMPLETE_CONFERENCES;
      else m.fail(name + ": " + *value + ": not boards or conferences", false);
      break;
    default: break;
  }
}

Model plainParse(const std::vector<std::string>& args) {
  Model m;
  const PlainCommandLine line = plainGetopt(TABLE, args, [&m](char key, const std::string& name,
                                                               const std::string* value) {
    apply(m, key, name, value);
    return !m.done();
  });
  if (!line.told.empty()) {
    m.result = PARSE_ERROR;
    m.told = line.told;
    m.usage = true;
  }
  if (m.done()) return m;
  // A completion's question takes nothing more from the line.
  if (m.options.complete != COMPLETE_NONE) return m;
  const std::vector<std::string>& operands = line.operands;

  Options& o = m.options;
  if (m.count + m.files + m.mbox + m.json + (m.print && !m.json) > 1) {
    m.fail("-c, -l, -p, --mbox and --json choose different outputs; give one (or -p with --json)", true);
    return m;
  }
  o.output = m.count ? OUTPUT_COUNT : m.files ? OUTPUT_FILES : m.mbox ? OUTPUT_MBOX : m.json ? OUTPUT_JSON
           : m.print ? OUTPUT_PRINT : OUTPUT_LIST;
  o.jsonText = m.json && m.print;
  if (o.since != 0 && o.until != 0 && o.since > o.until) {
    m.fail("--since " + m.sinceText + " is later than --until " + m.untilText, true);
    return m;
  }
  const bool filtered = o.fromGiven || o.toGiven || o.subjectGiven || o.since != 0 || o.until != 0;
  if (operands.size() > 2) {
    m.fail("extra operand '" + operands[2] + "'", true);
  } else if (operands.empty() && !filtered) {
    m.fail("give an EXPRESSION or a header filter (an empty EXPRESSION matches every message)", true);
  } else if (operands.size() == 2 && (!o.boards.empty() || !o.conferences.empty())) {
    m.fail("--board and --conference choose among the conferences of config.qwk, not in FILE", true);
  } else if (!operands.empty()) {
    o.haveFile = operands.size() == 2;
    if (o.haveFile) o.file = operands[0];
    if (!plainCp437(operands.back(), &o.expression)) {
      m.fail("the expression holds a character outside code page 437", false);
      return m;
    }
    o.expression.erase(o.expression.find_last_not_of(' ') + 1);
    if (o.expression.size() > MOST_EXPRESSION)
      m.fail("the expression is longer than the 63 characters of the search field", false);
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = splitArguments(data, size, MOST_ARGUMENTS);
  const Model want = plainParse(args);
  const ParsedLine got = parseLine(args);
  FUZZ_CHECK(got.result == want.result);
  FUZZ_CHECK(got.told == want.told);
  FUZZ_CHECK(got.error == want.error);
  if (got.result == PARSE_ERROR) FUZZ_CHECK(got.usage == want.usage);
  if (got.result == PARSE_RUN) FUZZ_CHECK(got.options == want.options);
  return 0;
}
