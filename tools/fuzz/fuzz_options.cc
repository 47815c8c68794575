// Fuzzes maildig-search's command line against a plain model written here. The model reads the options
// as getopt_long documents it (letters in clusters, the argument of -C and -j attached or in the next
// argument, long options by their names or by a part that names one option, "--name=value", options
// anywhere among the operands and "--" ending them), with getopt_long's own messages for what it
// refuses; then each option's value (directories, numbers of jobs, dates, colours, texts in code page
// 437), the outputs, the dates against each other and the operands.
// What the program makes of the line, its error or what getopt_long told, must be the model's.
//
// Input: the arguments, each ended by a NUL; the bytes after the last NUL are one argument more.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "fuzzfile.h"
#include "plainformats.h"
#include "test_options.h"

namespace {

constexpr size_t MOST_ARGUMENTS = 32;
constexpr size_t MOST_EXPRESSION = 63;  // the search field's width
constexpr int MOST_JOBS = 1024;

enum Takes { TAKES_NONE, TAKES_ONE, TAKES_MAYBE };

struct LongOption {
  const char* name;
  Takes takes;
  char key;  // the short letter, or a letter of the model's own for a long-only option
};
// In the program's order, which getopt_long's list of possibilities follows; color and colour are one
// option under two names.
const LongOption LONGS[] = {
    {"count", TAKES_NONE, 'c'}, {"files-with-matches", TAKES_NONE, 'l'}, {"print", TAKES_NONE, 'p'},
    {"ignore-case", TAKES_NONE, 'i'}, {"directory", TAKES_ONE, 'C'}, {"jobs", TAKES_ONE, 'j'},
    {"board", TAKES_ONE, 'b'}, {"conference", TAKES_ONE, 'n'}, {"from", TAKES_ONE, 'f'}, {"to", TAKES_ONE, 't'},
    {"subject", TAKES_ONE, 's'}, {"since", TAKES_ONE, 'S'}, {"until", TAKES_ONE, 'U'}, {"mbox", TAKES_NONE, 'm'},
    {"json", TAKES_NONE, 'J'}, {"color", TAKES_MAYBE, 'o'}, {"colour", TAKES_MAYBE, 'o'}, {"thread", TAKES_NONE, 'T'},
    {"kludges", TAKES_NONE, 'K'}, {"help", TAKES_NONE, 'h'}, {"version", TAKES_NONE, 'v'},
};
const char SHORT_LETTERS[] = "clpiCj";

struct Model {
  ParseResult result = PARSE_RUN;
  Options options;
  std::string error, told;
  std::string sinceText, untilText;
  bool usage = false;
  bool count = false, files = false, print = false, mbox = false, json = false;

  bool done() const { return result != PARSE_RUN; }
  void refuse(const std::string& what) {
    result = PARSE_ERROR;
    told = "maildig-search: " + what + "\n";
    usage = true;
  }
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
    default: break;
  }
}

// "--" and the body after it, at args[at]; at moves past what the option took.
void readLong(Model& m, const std::vector<std::string>& args, size_t& at) {
  const std::string body = args[at].substr(2);
  const size_t equals = body.find('=');
  const std::string written = body.substr(0, equals);
  const LongOption* chosen = nullptr;
  for (const LongOption& option : LONGS)
    if (written == option.name) chosen = &option;
  if (chosen == nullptr) {
    std::vector<const LongOption*> begun;
    for (const LongOption& option : LONGS)
      if (std::string(option.name).starts_with(written)) begun.push_back(&option);
    if (begun.empty()) return m.refuse("unrecognized option '--" + body + "'");
    std::string others;
    for (const LongOption* option : begun)
      if (option->key != begun[0]->key) others += std::string(" '--") + option->name + "'";
    if (!others.empty())
      return m.refuse("option '--" + body + "' is ambiguous; possibilities: '--" + begun[0]->name + "'" + others);
    chosen = begun[0];
  }
  const std::string name = std::string("--") + chosen->name;
  at++;
  if (equals != std::string::npos) {
    if (chosen->takes == TAKES_NONE) return m.refuse("option '" + name + "' doesn't allow an argument");
    const std::string value = body.substr(equals + 1);
    return apply(m, chosen->key, name, &value);
  }
  if (chosen->takes != TAKES_ONE) return apply(m, chosen->key, name, nullptr);
  if (at == args.size()) return m.refuse("option '" + name + "' requires an argument");
  apply(m, chosen->key, name, &args[at++]);
}

// A cluster of letters at args[at]; at moves past it and what its last option took.
void readLetters(Model& m, const std::vector<std::string>& args, size_t& at) {
  const std::string& cluster = args[at++];
  for (size_t i = 1; i < cluster.size() && !m.done(); i++) {
    const char letter = cluster[i];
    const std::string name = std::string("-") + letter;
    if (strchr(SHORT_LETTERS, letter) == nullptr) return m.refuse(std::string("invalid option -- '") + letter + "'");
    if (letter != 'C' && letter != 'j') {
      apply(m, letter, name, nullptr);
      continue;
    }
    if (i + 1 < cluster.size()) {
      const std::string value = cluster.substr(i + 1);
      return apply(m, letter, name, &value);
    }
    if (at == args.size()) return m.refuse(std::string("option requires an argument -- '") + letter + "'");
    return apply(m, letter, name, &args[at++]);
  }
}

Model plainParse(const std::vector<std::string>& args) {
  Model m;
  std::vector<std::string> operands;
  size_t at = 0;
  while (at < args.size() && !m.done()) {
    const std::string& arg = args[at];
    if (arg == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      operands.push_back(args[at++]);
    } else if (arg[1] == '-') {
      readLong(m, args, at);
    } else {
      readLetters(m, args, at);
    }
  }
  if (m.done()) return m;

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
  std::vector<std::string> args;
  const auto* text = reinterpret_cast<const char*>(data);
  for (size_t at = 0; args.size() < MOST_ARGUMENTS;) {
    const void* nul = memchr(text + at, '\0', size - at);
    const size_t end = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    args.emplace_back(text + at, end - at);
    if (nul == nullptr) break;
    at = end + 1;
  }
  const Model want = plainParse(args);
  const ParsedLine got = parseLine(args);
  FUZZ_CHECK(got.result == want.result);
  FUZZ_CHECK(got.told == want.told);
  FUZZ_CHECK(got.error == want.error);
  if (got.result == PARSE_ERROR) FUZZ_CHECK(got.usage == want.usage);
  if (got.result == PARSE_RUN) FUZZ_CHECK(got.options == want.options);
  return 0;
}
