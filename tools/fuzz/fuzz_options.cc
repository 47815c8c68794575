// Fuzzes maildig-search's command line against a plain model written here. The model reads the options
// as getopt_long documents it (plaingetopt), then each option's value (directories, numbers of jobs,
// dates, colours, files of terms, texts in code page 437, caseless where the text is matched without
// regard to case, what --complete lists), the outputs, the dates against each other, the operands
// (FILE alone with -e or -f) and the expressions. What the program makes of the line, its error or what
// getopt_long told, must be the model's.
//
// Input: the arguments, each ended by a NUL; the bytes after the last NUL are one argument more.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "fuzzfile.h"
#include "plainformats.h"
#include "plaingetopt.h"
#include "testsupport/parseline.h"

namespace {

constexpr size_t MOST_ARGUMENTS = 32;
constexpr int MOST_JOBS = 1024;

// In the program's order; color and colour are one option under two names. The long-only options have
// keys of the model's own, none of them a letter of the short options.
const PlainLongOption LONGS[] = {
    {"count", TAKES_NONE, 'c'}, {"files-with-matches", TAKES_NONE, 'l'}, {"print", TAKES_NONE, 'p'},
    {"ignore-case", TAKES_NONE, 'i'}, {"word-regexp", TAKES_NONE, 'w'}, {"extended-regexp", TAKES_NONE, 'E'},
    {"regexp", TAKES_ONE, 'e'}, {"file", TAKES_ONE, 'f'}, {"directory", TAKES_ONE, 'C'}, {"jobs", TAKES_ONE, 'j'},
    {"board", TAKES_ONE, 'b'}, {"conference", TAKES_ONE, 'n'}, {"from", TAKES_ONE, 'F'}, {"to", TAKES_ONE, 't'},
    {"subject", TAKES_ONE, 's'}, {"since", TAKES_ONE, 'S'}, {"until", TAKES_ONE, 'U'}, {"mbox", TAKES_NONE, 'm'},
    {"json", TAKES_NONE, 'J'}, {"color", TAKES_MAYBE, 'o'}, {"colour", TAKES_MAYBE, 'o'}, {"thread", TAKES_NONE, 'T'},
    {"kludges", TAKES_NONE, 'K'}, {"help", TAKES_NONE, 'h'}, {"version", TAKES_NONE, 'v'},
    {"complete", TAKES_ONE, 'X'},
};
const PlainOptionTable TABLE = {"maildig-search", LONGS, std::size(LONGS), "clpiwEefCj", "efCj"};

// Letters of code page 437, each with the characters that the code page lacks and that are the same
// letter in another case by Unicode's case folding and simple case mappings: a caseless text takes them
// as the byte. Where two bytes are the letter, the byte is the one the characters fold to (the long s
// is s, the final sigma is sigma), else their small letter (of the dotted I) or capital (of the
// dotless i).
struct OtherCases {
  uint8_t byte;
  const char* characters;  // UTF-8
};
const OtherCases OTHER_CASES[] = {
    {'I', "\u0131"},                // ı
    {'i', "\u0130"},                // İ
    {'k', "\u212A"},                // the Kelvin sign
    {'s', "\u017F"},                // ſ
    {0x83, "\u00C2"},               // â: Â
    {0x85, "\u00C0"},               // à: À
    {0x86, "\u212B"},               // å: the Ångström sign
    {0x88, "\u00CA"},               // ê: Ê
    {0x89, "\u00CB"},               // ë: Ë
    {0x8A, "\u00C8"},               // è: È
    {0x8B, "\u00CF"},               // ï: Ï
    {0x8C, "\u00CE"},               // î: Î
    {0x8D, "\u00CC"},               // ì: Ì
    {0x93, "\u00D4"},               // ô: Ô
    {0x95, "\u00D2"},               // ò: Ò
    {0x96, "\u00DB"},               // û: Û
    {0x97, "\u00D9"},               // ù: Ù
    {0x98, "\u0178"},               // ÿ: Ÿ
    {0x9F, "\u0191"},               // ƒ: Ƒ
    {0xA0, "\u00C1"},               // á: Á
    {0xA1, "\u00CD"},               // í: Í
    {0xA2, "\u00D3"},               // ó: Ó
    {0xA3, "\u00DA"},               // ú: Ú
    {0xE0, "\u0391"},               // α: Α
    {0xE1, "\u1E9E"},               // ß: ẞ
    {0xE2, "\u03B3"},               // Γ: γ
    // Not π's byte 0xE3 for Π or ϖ: it ends a text's lines, and no text holds the letter.
    {0xE5, "\u03C2"},               // σ: ς
    {0xE6, "\u039C\u03BC"},         // µ: Μ, μ
    {0xE7, "\u03A4"},               // τ: Τ
    {0xE9, "\u03B8\u03D1\u03F4"},   // Θ: θ, ϑ, ϴ
    {0xEA, "\u03C9\u2126"},         // Ω: ω, the Ohm sign
    {0xEB, "\u0394"},               // δ: Δ
    {0xED, "\u03D5"},               // φ: ϕ
    {0xEE, "\u0395\u03F5"},         // ε: Ε, ϵ
};

struct Model {
  ParseResult result = PARSE_RUN;
  Options options;
  std::string error, told;
  std::string sinceText, untilText;
  bool usage = false;
  bool count = false, files = false, print = false, mbox = false, json = false;
  std::vector<std::pair<std::string, std::string>> expressions;  // -e as written, under the name written

  bool done() const { return result != PARSE_RUN; }
  void fail(const std::string& what, bool withUsage) {
    result = PARSE_ERROR;
    error = what;
    usage = withUsage;
  }
};

// The byte of a character of the text: ASCII itself, else the byte whose glyph it is, else (caseless)
// the byte of the same letter in another case; -1 when there is none.
int plainByteOf(int32_t codepoint, bool caseless) {
  if (codepoint < 0x80) return codepoint;
  for (int b = 1; b < 256; b++)
    if (cp437ToUnicode(static_cast<uint8_t>(b)) == static_cast<uint32_t>(codepoint)) return b;
  if (!caseless) return -1;
  for (const OtherCases& other : OTHER_CASES) {
    const std::string characters = other.characters;
    for (size_t at = 0; at < characters.size();) {
      const PlainCharacter c = plainUtf8At(characters, at);
      if (c.codepoint == codepoint) return other.byte;
      at += c.length;
    }
  }
  return -1;
}

// Text in code page 437: a UTF-8 character becomes its byte (plainByteOf), a byte that starts no
// character stays as it is. False, with missing naming the first character that has no byte.
bool plainCp437(const std::string& text, bool caseless, std::string* out, std::string* missing) {
  out->clear();
  for (size_t at = 0; at < text.size();) {
    const PlainCharacter c = plainUtf8At(text, at);
    if (c.codepoint < 0) {
      *out += text[at++];
      continue;
    }
    const int byte = plainByteOf(c.codepoint, caseless);
    if (byte < 0) {
      char code[16];
      snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.codepoint));
      *missing = "'" + text.substr(at, c.length) + "' (" + code + "), which code page 437 lacks" +
                 (caseless ? " in every case" : "");
      return false;
    }
    *out += static_cast<char>(byte);
    at += c.length;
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
  std::string cp437, missing;
  switch (key) {
    case 'c': m.count = true; break;
    case 'l': m.files = true; break;
    case 'p': m.print = true; break;
    case 'm': m.mbox = true; break;
    case 'J': m.json = true; break;
    case 'i': o.ignoreCase = true; break;
    case 'w': o.wholeWord = true; break;
    case 'E': o.regex = true; break;
    case 'e': m.expressions.emplace_back(name, *value); break;
    case 'f':
      if (value->empty()) m.fail(name + ": the file name is empty", true);
      o.termFiles.push_back(*value);
      break;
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
    case 'F':
    case 't':
    case 's':
      // The header fields are matched without regard to case; the names of boards and conferences are not.
      if (!plainCp437(*value, key != 'b' && key != 'n', &cp437, &missing)) {
        m.fail(name + ": holds " + missing, false);
        break;
      }
      if (key == 'b') o.boards.push_back(cp437);
      if (key == 'n') o.conferences.push_back(cp437);
      if (key == 'F') o.from = cp437, o.fromGiven = true;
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
  // With -e or -f every operand is a FILE; else the FILEs come before EXPRESSION.
  const bool termsGiven = !m.expressions.empty() || !o.termFiles.empty();
  if (operands.empty() && !termsGiven && !filtered) {
    m.fail("give an EXPRESSION or a header filter (an empty EXPRESSION matches every message)", true);
    return m;
  }
  if (termsGiven) o.files.assign(operands.begin(), operands.end());
  else if (!operands.empty()) o.files.assign(operands.begin(), operands.end() - 1);
  // An expression in code page 437, caseless with -i wherever -i stands, its trailing blanks left out.
  auto expressionOf = [&](const std::string& text, std::string* out, const std::string& what) {
    std::string missing;
    if (!plainCp437(text, o.ignoreCase, out, &missing)) {
      m.fail(what + " holds " + missing, false);
      return false;
    }
    out->erase(out->find_last_not_of(' ') + 1);
    return true;
  };
  for (const auto& [name, text] : m.expressions) {
    o.expressions.emplace_back();
    if (!expressionOf(text, &o.expressions.back(), name + ": " + text + ":")) return m;
  }
  if (!operands.empty() && !termsGiven) expressionOf(operands.back(), &o.expression, "the expression");
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = splitArguments(data, size, MOST_ARGUMENTS);
  const Model want = plainParse(args);
  const ParsedLine got = parseLine(args);
  // What the log shows of a line where the two differ, beside the property that broke.
  if (got.result != want.result || got.told != want.told || got.error != want.error)
    fprintf(stderr, "program: %d %s%s\nmodel:   %d %s%s\n", got.result, got.told.c_str(), got.error.c_str(),
            want.result, want.told.c_str(), want.error.c_str());
  FUZZ_CHECK(got.result == want.result);
  FUZZ_CHECK(got.told == want.told);
  FUZZ_CHECK(got.error == want.error);
  if (got.result == PARSE_ERROR) FUZZ_CHECK(got.usage == want.usage);
  if (got.result == PARSE_RUN) FUZZ_CHECK(got.options == want.options);
  return 0;
}
