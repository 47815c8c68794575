// Tests of the expression rules and the scan engine: a table of the rules' examples, and the engine
// against a plain reading of the same rules, exact and with case folded, on every literal search path,
// mapped and read, on files whose awkward records, long and short, meet the ends of the chunks and
// windows at every place, on random record files, on ranges of files scanned one after another, on
// files cut short while they are scanned, and on several threads.
#include "search/engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/cp437.h"
#include "base/testsupport/casefolded.h"
#include "base/testsupport/testdirectory.h"
#include "qwk/testsupport/testrecords.h"
#include "search/literal.h"
#include "search/record.h"
#include "search/scanstate.h"
#include "search/terms.h"

namespace {

// The rules read plainly: one level per call, recursion for the rest after an operator.
int referenceMatch(const std::string& expression, size_t position, const std::string& text) {
  std::string term;
  int mode = 0, rest = 0;
  for (size_t i = position; i < expression.size(); i++) {
    const char c = expression[i];
    if (c == '!') {
      mode += 4;
    } else if (c == '(' || c == ')') {
    } else if (c == '&' || c == '|') {
      mode = c == '&' ? 1 : 2;
      rest = referenceMatch(expression, i + 1, text);
      break;
    } else {
      term += c;
    }
  }
  int hit = text.find(term) != std::string::npos;
  if (mode >= 4) hit = !hit, mode -= 4;
  if (mode == 1) return hit && rest;
  if (mode == 2) return hit || rest;
  return hit;
}

struct ReferenceRecord {
  int64_t offset;
  std::string text;  // up to its first NUL
  int64_t next;      // where the walk goes on after it
};

// The record rules read plainly, from a whole file in memory.
std::vector<ReferenceRecord> referenceRecords(const std::string& file) {
  std::vector<ReferenceRecord> records;
  int64_t at = 0;
  while (at + 128 <= static_cast<int64_t>(file.size())) {
    const std::string count = file.substr(at + HEADER_BLOCK_COUNT.offset, HEADER_BLOCK_COUNT.width);
    size_t i = 0;
    while (i < count.size() && (count[i] == ' ' || count[i] == '\t')) i++;
    const bool negative = i < count.size() && count[i] == '-';
    if (i < count.size() && (count[i] == '-' || count[i] == '+')) i++;
    int64_t n = 0;
    while (i < count.size() && count[i] >= '0' && count[i] <= '9') n = n * 10 + (count[i++] - '0');
    if (negative) n = -n;
    const int64_t textBlocks = n < 1 ? 0 : n - 1;
    const int64_t readBlocks = std::min<int64_t>(textBlocks, 127);
    const int64_t available = (static_cast<int64_t>(file.size()) - at - 128) / 128;
    std::string text = file.substr(at + 128, std::min(readBlocks, available) * 128);
    text = text.substr(0, text.find('\0'));
    const int64_t next = at + 128 + textBlocks * 128;
    records.push_back({at, text, next});
    at = next;
  }
  return records;
}

bool collect(void* context, const ScanMatch& match) {
  static_cast<std::vector<int64_t>*>(context)->push_back(match.offset);
  return true;
}

std::vector<int64_t> engineMatches(ScanState& state, const std::string& path, const std::string& expression,
                                   bool ignoreCase = false) {
  Expression e;
  prepareExpression(expression.c_str(), &e, TermRules{ignoreCase});
  std::vector<int64_t> offsets;
  const int fd = open(path.c_str(), O_RDONLY);
  scanMessageFile(state, fd, e, collect, nullptr, &offsets);
  close(fd);
  return offsets;
}

// With ignoreCase, the rules on the expression and the texts with their letters folded.
std::vector<int64_t> referenceMatches(const std::string& file, const std::string& expression, bool ignoreCase = false) {
  std::vector<int64_t> offsets;
  const std::string e = ignoreCase ? caseFolded(expression) : expression;
  for (const ReferenceRecord& r : referenceRecords(file))
    if (referenceMatch(e, 0, ignoreCase ? caseFolded(r.text) : r.text)) offsets.push_back(r.offset);
  return offsets;
}

struct ExpressionCase {
  const char* expression;
  const char* matches;  // one letter per text below: y matches, n does not
};

TEST(ExpressionTest, RulesAndExamples) {
  const std::vector<std::string> texts = {
      "",                                  // 0: empty
      "the cat sat",                       // 1: cat
      "a dog barked",                      // 2: dog
      "fish swim",                         // 3: fish
      "cat and dog",                       // 4: cat dog
      "dog eats fish",                     // 5: dog fish
      "cat fish",                          // 6: cat fish
      "cat dog fish",                      // 7: all three
      "Cat DOG",                           // 8: capitals only
      std::string("cat\0dog", 7),          // 9: cat, then dog behind a NUL
      "the ca\xE3t",                       // 10: cat broken by a line end
      "abcd",                              // 11
  };
  const ExpressionCase cases[] = {
      {"cat", "nynnynyynynn"},
      {"Cat", "nnnnnnnnynnn"},               // case matters
      {"cat&dog", "nnnnynnynnnn"},
      {"cat|dog", "nyynyyyynynn"},
      {"cat|dog&fish", "nynnyyyynynn"},     // cat, or dog and fish
      {"cat&dog|fish", "nnnnynyynnnn"},     // cat, and dog or fish
      {"(cat|dog)&fish", "nynnyyyynynn"},   // parentheses do not group
      {"!cat", "ynyynynnynyy"},
      {"!!cat", "ynyynynnynyy"},
      {"!cat&dog", "nnnnynnynnnn"},         // a "!" before an operator has no effect
      {"cat&!dog", "nynnnnynnynn"},
      {"cat&dog!", "nynnnnynnynn"},         // a "!" anywhere in the last level counts
      {"cat&!dog|fish", "nnnnynyynnnn"},
      {"cat&", "nynnynyynynn"},
      {"cat|", "yyyyyyyyyyyy"},
      {"", "yyyyyyyyyyyy"},
      {"!", "nnnnnnnnnnnn"},
      {"cat&&dog", "nnnnynnynnnn"},
      {"cat||dog", "yyyyyyyyyyyy"},
      {"|cat", "yyyyyyyyyyyy"},
      {"&cat", "nynnynyynynn"},
      {"ab(c)d", "nnnnnnnnnnny"},
      {"cat & dog", "nnnnynnynnnn"},        // blanks belong to the terms: "cat " and " dog"
      {"ca\xE3t", "nnnnnnnnnnyn"},
      {"the cat", "nynnnnnnnnnn"},
      {"&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&", "yyyyyyyyyyyy"},
  };
  TestDirectory dir;
  std::string file;
  for (const std::string& t : texts) {
    TestMessage m;
    m.text = t;
    m.subject = "cat dog fish";  // the header is never searched
    file += testRecord(m);
  }
  writeTestFile("texts", file);
  const std::vector<ReferenceRecord> records = referenceRecords(file);
  ScanState state;
  for (const ExpressionCase& c : cases) {
    const std::vector<int64_t> found = engineMatches(state, "texts", c.expression);
    std::string got;
    for (const ReferenceRecord& r : records)
      got += std::find(found.begin(), found.end(), r.offset) != found.end() ? 'y' : 'n';
    EXPECT_EQ(got, c.matches) << "expression \"" << c.expression << "\"";
    EXPECT_EQ(found, referenceMatches(file, c.expression)) << c.expression;
  }
}

// Where regular expressions split into terms: "(" ")" group within a term, and an "&", "|" or "!" in a
// group, a class or after a "\\" belongs to its term.
TEST(ExpressionTest, RegularExpressionsKeepTheirOwnOperators) {
  const struct {
    const char* expression;
    std::vector<std::string> terms;  // each with the operator that ends it, if any
    bool negateLast;
    int balance;
  } cases[] = {
      {"(cat|dog)food|fish", {"(cat|dog)food|", "fish"}, false, 0},
      {"[|&!]x&y", {"[|&!]x&", "y"}, false, 0},
      {"a\\|b|c", {"a\\|b|", "c"}, false, 0},
      {"[]|]|z", {"[]|]|", "z"}, false, 0},
      {"[^]|]|z", {"[^]|]|", "z"}, false, 0},
      {"[[:alpha:]|]|z", {"[[:alpha:]|]|", "z"}, false, 0},
      {"x&!(a|b)", {"x&", "(a|b)"}, true, 0},
      {"[(]|\\(", {"[(]|", "\\("}, false, 0},  // neither parenthesis counts
      {"(a|b", {"(a|b"}, false, 1},
  };
  for (const auto& c : cases) {
    Expression e;
    prepareExpression(c.expression, &e, TermRules{.regex = true});
    std::vector<std::string> terms;
    for (int l = 0; l < e.levelCount; l++) {
      const ExpressionLevel& level = e.levels[l];
      terms.emplace_back(reinterpret_cast<const char*>(level.term), static_cast<size_t>(level.termLength));
      if (level.ending != 0) terms.back() += level.ending;
    }
    EXPECT_EQ(terms, c.terms) << c.expression;
    EXPECT_EQ(e.negateLast, c.negateLast) << c.expression;
    EXPECT_EQ(parenthesisBalance(c.expression, strlen(c.expression), true), c.balance) << c.expression;
  }
}

const LiteralPath PATHS[] = {LITERAL_PORTABLE, LITERAL_SSE2, LITERAL_AVX2};
const char* const PATH_NAMES[] = {"portable", "sse2", "avx2"};

// Each test runs on one literal search path, with letter case exact or folded, in a scan state of its
// own, whose windows stay mapped whatever the pages (the test files' pages are mostly small), so that
// the tests reach the mapped windows' boundaries and their SIGBUS.
class EngineTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  void SetUp() override {
    if (!setLiteralPath(PATHS[path()])) GTEST_SKIP() << "the processor lacks " << PATH_NAMES[path()];
    state.readSmallPages = false;
  }
  void TearDown() override {
    setLiteralPath(previous_);
  }
  int path() const { return std::get<0>(GetParam()); }
  bool folded() const { return std::get<1>(GetParam()); }
  const LiteralPath previous_ = literalPath();
  TestDirectory dir_;

 public:
  ScanState state;
  std::vector<int64_t> engine(const std::string& name, const std::string& expression) {
    return engineMatches(state, name, expression, folded());
  }
  std::vector<int64_t> reference(const std::string& file, const std::string& expression) {
    return referenceMatches(file, expression, folded());
  }
};

const uint32_t PAGE = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));

std::string record(const std::string& text, const std::string& count = "") {
  TestMessage m;
  m.text = text;
  m.countField = count;
  m.subject = "zeppelin the quartz";  // never searched
  return testRecord(m);
}

// Words whose rarest byte is rare (searched together in one pass) and common (apart, or together from
// four on), sets of each kind, both kinds mixed, negation, empty terms, bytes from 0x80 and the line end.
const char* const BOUNDARY_EXPRESSIONS[] = {
    "zeppelin", "the", "e", "\xE3", "zeppelin|xenon|zyzzyva|quixotic", "quartz&zeppelin", "jukebox&!quartz",
    "the&jukebox&quartz&and", "the|and|for|you", "dog&cat&the&and&bird", "zep|xen|zyz|qua&the&and&for&you&are|was|but|not|juk&qui|jaz|zoo",
    "cr\x8Ame|zeppelin\xE3", "!", "", "zeppelin&", "|the", "needle", "needle&quartz|zyzzyva", "end\xE3the",
    "ZEPPELIN|Quartz", "Zeppelin&quartz|JUKEBOX", "CR\x90ME|\200a|\x99l",
    // Sets that share bytes, prefixes and suffixes, terms of one and two bytes, terms that overlap.
    "zep|zeppelin|pelin|lin|in|n", "ne|nee|need|needl|needle|eedle|dle|le", "the|he|e|t|th|h|ed|d",
    "quartz|juke|box|xen|non|zzy|yva|quix|otic|jukebox|artz|qu|ju|ze|xe|zy", "aa|aaa|a a|zz|z|q",
    // A term of the first batch found where a longer one of the batch begins just before it.
    "zeppelin|ppel&quartz",
};

// A file of one longest record, then records that end in every way: a term in the last bytes of a text,
// a term that runs from a text into the next header, a NUL in the last byte of a text, a term after a
// NUL, header-only records, a count above 128 whose skipped blocks lie across later buffers, and a last
// record whose count points past the end of the file.
std::string awkwardFile() {
  const std::string block(128, ' ');
  std::string file;
  file += record(std::string(127 * 128 - 8, 'q') + "zeppelin");
  file += record("the cat and the dog\xE3" "end\xE3the bird");
  file += record(std::string(128 - 6, 'x') + "needle");
  file += record(std::string(128 - 3, 'x') + "nee") + record("dle quartz jukebox");
  file += record(std::string(127, 'y') + '\0' + block);
  file += record(std::string("the\0zeppelin", 12) + " xenon");
  file += record("", "1") + record("zeppelin quartz", "      ") + record("jukebox", "-3");
  file += record("for you are was but not the and cr\x8Ame jukebox quartz");
  file += record("quartz " + std::string(134 * 128 - 13, 'z') + " xenon", "135");
  file += record("zyzzyva and the quixotic jukebox");
  for (int i = 0; i < 12; i++) file += record(std::string(static_cast<size_t>(i) * 100, 'a') + (i % 2 ? " zeppelin " : " the "));
  file += record("ZEPPELIN Quartz zeppelin\xE3 tail");
  file += record("Cr\x82me cr\x90me \x87" "a \x99l \x94l JukeBox zEPPELIN");
  file += record("the last one " + std::string(300, 'w')).substr(0, 128 + 256 + 40) + std::string(40, 'z');
  return file;
}

// Many short records, as a busy echo holds them, each kind in turn: header-only ones (counts of 1, of no
// digits, of 0, negative), one-block texts with a term at their start or in their last bytes, a term
// that runs from a text into the next header, a NUL, two-block texts with a term in the second block,
// and a count above 128 whose skipped blocks take in the next record's header; more places of a common
// term in a chunk than the engine lists at once; a text that starts at a multiple of 8 KiB (where the
// pieces of the first batch's search end) with a term, and another with the term a byte further; the
// last record's count points past the end of the file.
std::string shortRecordsFile() {
  std::string file;
  int i = 0;
  const auto recordsTo = [&](size_t size) {
    for (; file.size() < size; i++) {
      switch (i % 11) {
        case 0: file += record("", "1"); break;
        case 1: file += record("zeppelin and the jukebox"); break;
        case 2: file += record(std::string(122, 'x') + "needle"); break;
        case 3: file += record(std::string(125, 'e') + "nee") + record("dle jukebox", "      "); break;
        case 4: file += record("the end", "0") + record("e e e e e e e e e e e e e e the"); break;
        case 5: file += record(std::string(60, 'y') + '\0' + "zeppelin"); break;
        case 6: file += record(std::string(130, 'q') + "jukebox quartz"); break;
        case 7: file += record("needle", "-2") + record("ZEPPELIN Quartz end\xE3the"); break;
        case 8: file += record("quartz " + std::string(129 * 128 - 7, 'e'), "131") + record("zyzzyva"); break;
        case 9: file += record("cr\x8Ame"); break;
        default: file += record(std::string(i % 128, 'z') + " the " + std::string(i % 50, 'a')); break;
      }
    }
  };
  // The text of the record after the header-only ones starts at a multiple of 8 KiB.
  const auto atPiece = [&](const std::string& text) {
    while (file.size() % 8192 != 8192 - BLOCK_SIZE) file += record("", "1");
    file += record(text);
  };
  recordsTo(6 * 1024);
  atPiece("zeppelin ahead");
  recordsTo(file.size() + 4096);
  atPiece(" zeppelin ahead");
  recordsTo(40 * 1024);
  file += record("the last one " + std::string(200, 'w'), "9");
  return file;
}

// The engine against the reference for every expression of the table, the end of the first chunk at
// every half block from the smallest chunk on, the windows read (0), as small as a chunk allows, or a
// few pages larger, in turn.
void expectSameWhereverTheChunksEnd(EngineTest& test, const std::string& name, const std::string& file, size_t span) {
  std::vector<std::vector<int64_t>> expected;
  for (const char* e : BOUNDARY_EXPRESSIONS) expected.push_back(test.reference(file, e));
  int turn = 0;
  for (uint32_t size = MIN_SCAN_BUFFER; size < MIN_SCAN_BUFFER + span; size += 64, turn++) {
    test.state.chunkSize = size;
    const uint32_t window = turn % 4 == 0 ? 0 : size + static_cast<uint32_t>(turn % 4 - 1) * 3 * PAGE;
    test.state.windowSize = window;
    for (size_t i = 0; i < std::size(BOUNDARY_EXPRESSIONS); i++)
      ASSERT_EQ(test.engine(name, BOUNDARY_EXPRESSIONS[i]), expected[i])
          << "chunk " << size << ", window " << window << ", expression \"" << BOUNDARY_EXPRESSIONS[i] << "\"";
  }
}

TEST_P(EngineTest, SameResultsWhereverTheChunksAndWindowsEnd) {
  const std::string file = awkwardFile();
  writeTestFile("awkward", file);
  expectSameWhereverTheChunksEnd(*this, "awkward", file, file.size() + 128 - MIN_SCAN_BUFFER);
}

// The first chunk's end passes two pieces of the first batch's search, and the later chunks start
// wherever the records before them end.
TEST_P(EngineTest, SameResultsWhereverTheChunksAndWindowsEndAmongShortRecords) {
  const std::string file = shortRecordsFile();
  writeTestFile("short", file);
  expectSameWhereverTheChunksEnd(*this, "short", file, 16 * 1024);
}

// A term's match in a text read plainly: the compiled matcher on the text alone, a whole word by the
// bytes around each occurrence, else any occurrence.
bool referenceTermMatch(const Expression& e, int level, const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (e.matchers[level] != nullptr) return termMatches(*e.matchers[level], bytes, text.size());
  const std::string term(reinterpret_cast<const char*>(e.levels[level].term), static_cast<size_t>(e.levels[level].termLength));
  const std::string haystack = e.rules.ignoreCase ? caseFolded(text) : text;
  const std::string needle = e.rules.ignoreCase ? caseFolded(term) : term;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
    const bool before = at > 0 && CP437_WORD[bytes[at - 1]];
    const bool after = at + needle.size() < text.size() && CP437_WORD[bytes[at + needle.size()]];
    if (!e.rules.wholeWord || (!before && !after)) return true;
  }
  return false;
}

// The rules of whole words and regular expressions through the chunks and windows: the scan against each
// record's text matched alone.
TEST_P(EngineTest, WholeWordsAndRegularExpressionsWhereverTheChunksEnd) {
  const struct {
    TermRules rules;
    const char* expression;
  } cases[] = {
      {{.wholeWord = true}, "zeppelin"},
      {{.wholeWord = true}, "the|quartz&!xenon"},
      {{.wholeWord = true}, "needle&quartz|zyzzyva"},
      {{.ignoreCase = true, .wholeWord = true}, "ZEPPELIN|cr\x8Ame"},
      {{.regex = true}, "zep+elin"},
      {{.regex = true}, "^end|the$"},
      {{.regex = true}, "[xz]enon|quartz&j.kebox"},
      {{.regex = true}, "n.e.?d(le)?&!the"},
      {{.regex = true}, "q{3,}z"},
      {{.regex = true}, "[0-9]"},  // no text holds a digit; the headers do
      {{.regex = true}, "e\\n"},    // a line end, written \n
      {{.ignoreCase = true, .wholeWord = true, .regex = true}, "ZEP+ELIN|(the|and) [a-z]+"},
  };
  for (const auto& [name, file] : {std::pair{"awkward", awkwardFile()}, std::pair{"short", shortRecordsFile()}}) {
    writeTestFile(name, file);
    const std::vector<ReferenceRecord> records = referenceRecords(file);
    for (const auto& c : cases) {
      Expression e;
      prepareExpression(c.expression, &e, c.rules);
      SearchTerms compiled;
      std::string error;
      ASSERT_TRUE(compiled.prepare(&e, &error)) << c.expression << ": " << error;
      for (const TermMatcher* matcher : e.matchers)
        if (matcher != nullptr) prepareTermScratch(*matcher);
      std::vector<int64_t> expected;
      for (const ReferenceRecord& r : records) {
        bool value = referenceTermMatch(e, e.levelCount - 1, r.text) != e.negateLast;
        for (int l = e.levelCount - 1; l-- > 0;) {
          const bool hit = e.levels[l].termLength == 0 || referenceTermMatch(e, l, r.text);
          value = e.levels[l].ending == '|' ? hit || value : hit && value;
        }
        if (value) expected.push_back(r.offset);
      }
      for (uint32_t size = MIN_SCAN_BUFFER; size < MIN_SCAN_BUFFER + 6 * 1024; size += 320) {
        state.chunkSize = size;
        state.windowSize = size % 3 == 0 ? 0 : size + PAGE;
        std::vector<int64_t> offsets;
        const int fd = open(name, O_RDONLY);
        scanMessageFile(state, fd, e, collect, nullptr, &offsets);
        close(fd);
        ASSERT_EQ(offsets, expected) << name << ", chunk " << size << ", \"" << c.expression << "\"";
      }
    }
  }
}

std::string randomRecord(std::mt19937& random, int longest = 3000) {
  static const char* const words[] = {"a", "b", "ab", "ba", "cat", "dog", " ", "\xE3", "aab", "zq", "xj", "quiz", "jaz",
                                      "A", "Cat", "DOG", "\x80", "\x87", "\x94\x99"};
  TestMessage m{.text = ""};
  const int size = std::uniform_int_distribution<int>(0, longest)(random);
  while (static_cast<int>(m.text.size()) < size) m.text += words[random() % std::size(words)];
  if (random() % 20 == 0) m.text[random() % (m.text.size() + 1 > 1 ? m.text.size() : 1)] = '\0';
  switch (random() % 40) {
    case 0: m.countField = "      "; break;                  // no digits: a header-only record
    case 1: m.countField = "1     "; break;
    case 2: m.countField = "-4    "; break;
    case 3: m.countField = "200   "; break;                  // more than the text buffer holds
    case 4: m.countField = " 3x   "; break;
    default: break;
  }
  std::string record = testRecord(m);
  if (m.countField == "200   ") record.resize(200 * 128, 'c');
  return record;
}

std::string randomExpression(std::mt19937& random) {
  static const char* const parts[] = {"a", "b", "ab", "cat", "dog", "&", "|", "!", "(", ")", " ", "aab", "c\xE3",
                                      "zq", "quiz", "xj", "jaz", "&", "|", "|", "|", "CAT", "B", "\200a", "\x99"};
  std::string e;
  const int count = std::uniform_int_distribution<int>(0, 14)(random);
  for (int i = 0; i < count; i++) e += parts[random() % std::size(parts)];
  return e.substr(0, 63);
}

// Records of up to 3000 bytes of text, then of up to 300: most of those are header-only or of one or
// two blocks.
TEST_P(EngineTest, AgreesWithTheRulesOnRandomFiles) {
  std::mt19937 random(1994);
  for (int round = 0; round < 6; round++) {
    std::string file;
    while (file.size() < 1400 * 1024) file += randomRecord(random, round < 3 ? 3000 : 300);
    // The file ends inside a record: a header cut short, or a text whose count points past the end.
    file.resize(file.size() - random() % 300);
    writeTestFile("random", file);
    const uint32_t chunk = MIN_SCAN_BUFFER + static_cast<uint32_t>(random() % (MAX_SCAN_BUFFER - MIN_SCAN_BUFFER));
    state.chunkSize = chunk;
    state.windowSize = round % 3 == 1 ? 0 : chunk + static_cast<uint32_t>(random() % 64) * PAGE;
    state.readSmallPages = round % 2 == 0;  // a window in small pages turns the scan to reads
    for (int i = 0; i < 60; i++) {
      const std::string e = randomExpression(random);
      ASSERT_EQ(engine("random", e), reference(file, e)) << "round " << round << " \"" << e << "\"";
    }
  }
}

// Where the walk along the block counts goes on at or after stop: the record there, or the place after
// the last record, which may lie past the end of the file; -1 where the walk ends before stop.
int64_t referenceNext(const std::vector<ReferenceRecord>& records, int64_t stop) {
  for (const ReferenceRecord& r : records)
    if (r.offset >= stop) return r.offset;
  return !records.empty() && records.back().next >= stop ? records.back().next : -1;
}

struct RangeScan {
  std::vector<int64_t> matches;
  ScanSummary summary;
  std::vector<int64_t> visited;
};

RangeScan scanRange(ScanState& state, const std::string& name, const Expression& e, const ScanRange& shape) {
  RangeScan scan;
  scan.visited.resize(static_cast<size_t>(shape.room));
  ScanRange range = shape;
  range.visited = scan.visited.data();
  const int fd = open(name.c_str(), O_RDWR);
  scan.summary = scanMessageRange(state, fd, e, range, collect, nullptr, &scan.matches);
  close(fd);
  scan.visited.resize(static_cast<size_t>(scan.summary.visitedCount));
  return scan;
}

// Ranges scanned one after another, each from where the walk of the one before went on, give the whole
// scan's matches, each once; each reads the records that start within it and lists those it read first,
// whatever the chunks and windows.
TEST_P(EngineTest, RangesScannedOneAfterAnotherGiveTheWholeScan) {
  std::mt19937 random(7);
  std::string randomFile;
  while (randomFile.size() < 300 * 1024) randomFile += randomRecord(random);
  randomFile.resize(randomFile.size() - 77);  // a text whose count points past the end, or a header cut short
  const std::pair<const char*, std::string> files[] = {
      {"awkward", awkwardFile()}, {"short", shortRecordsFile()}, {"random", randomFile}};
  const char* const expressions[] = {"the|zeppelin", "", "a&b|jukebox&!quartz"};
  int turn = 0;
  for (const auto& [name, file] : files) {
    writeTestFile(name, file);
    const std::vector<ReferenceRecord> records = referenceRecords(file);
    for (const int64_t stride : {int64_t{3}, int64_t{37}, int64_t{1001}}) {
      for (const char* expression : expressions) {
        const uint32_t chunk = turn % 2 ? MIN_SCAN_BUFFER : MAX_SCAN_BUFFER;
        state.chunkSize = chunk;
        state.windowSize = turn++ % 3 == 0 ? 0 : chunk + PAGE;
        Expression e;
        prepareExpression(expression, &e, TermRules{folded()});
        std::vector<int64_t> matches;
        int64_t start = 0;
        for (int64_t stop = stride * BLOCK_SIZE; start >= 0; stop += stride * BLOCK_SIZE) {
          if (start >= stop) continue;
          const ScanRange shape{start, stop, start + 40 * BLOCK_SIZE, nullptr, 16};
          const RangeScan scan = scanRange(state, name, e, shape);
          SCOPED_TRACE(std::string(name) + ", \"" + expression + "\", range " + std::to_string(start) + " to " +
                       std::to_string(stop));
          std::vector<int64_t> read;
          for (const ReferenceRecord& r : records)
            if (r.offset >= start && r.offset < stop) read.push_back(r.offset);
          EXPECT_EQ(scan.summary.records, static_cast<int64_t>(read.size()));
          std::vector<int64_t> first;
          for (const int64_t offset : read)
            if (offset < shape.visitLimit && first.size() < 16) first.push_back(offset);
          EXPECT_EQ(scan.visited, first);
          ASSERT_EQ(scan.summary.next, referenceNext(records, stop));
          matches.insert(matches.end(), scan.matches.begin(), scan.matches.end());
          start = scan.summary.next;
        }
        EXPECT_EQ(matches, reference(file, expression)) << name << ", stride " << stride << ", \"" << expression << "\"";
      }
    }
  }
}

TEST_P(EngineTest, NulInTheLastByteOfAText) {
  std::string text = std::string(127, 'x') + '\0' + "cat";
  std::string file = record(text);
  file += record(std::string(127, 'x') + '\0');
  writeTestFile("nul", file);
  EXPECT_TRUE(engine("nul", "cat").empty());
  EXPECT_EQ(engine("nul", "xxx").size(), 2u);
  EXPECT_EQ(engine("nul", "xxx&!cat").size(), 2u);
}

// A file of records that all match, with the offset of each record's header.
struct LargeFile {
  std::string bytes;
  std::vector<int64_t> offsets;
};

LargeFile largeFile(size_t size) {
  LargeFile f;
  std::mt19937 random(5);
  while (f.bytes.size() < size) {
    f.offsets.push_back(static_cast<int64_t>(f.bytes.size()));
    f.bytes += record(std::string(random() % 4000, 'x') + " needle " + std::string(random() % 9000, 'y'));
  }
  return f;
}

// Cuts the file short once, when the scan has passed the given number of records.
struct Truncation {
  int fd;
  int64_t after;
  off_t size;
  std::vector<int64_t> found;
  bool done = false;
};

bool collectTruncating(void* context, const ScanMatch& match) {
  Truncation& t = *static_cast<Truncation*>(context);
  t.found.push_back(match.offset);
  if (!t.done && static_cast<int64_t>(t.found.size()) >= t.after) {
    EXPECT_EQ(ftruncate(t.fd, t.size), 0);
    t.done = true;
  }
  return true;
}

// The matches of a scan of the file that is cut to cutTo bytes after the first few matches.
std::vector<int64_t> scanWhileCutting(ScanState& state, const std::string& name, off_t cutTo, bool ignoreCase) {
  Expression e;
  prepareExpression("needle", &e, TermRules{ignoreCase});
  const int fd = open(name.c_str(), O_RDWR);
  Truncation t{fd, 3, cutTo, {}};
  scanMessageFile(state, fd, e, collectTruncating, nullptr, &t);
  close(fd);
  return t.found;
}

// The scan ends where the file now ends: every record before the cut is found once, none after it.
TEST_P(EngineTest, FileCutShortDuringTheScanEndsIt) {
  const LargeFile f = largeFile(24 << 20);
  for (const off_t cut : {off_t{0}, off_t{3 << 20} + 1000, off_t{8 << 20}, off_t{20 << 20} + 77}) {
    writeTestFile("large", f.bytes);
    const std::string kept = f.bytes.substr(0, static_cast<size_t>(cut));
    std::vector<int64_t> expected = reference(kept, "needle");
    // The three matches handed on before the cut stay found.
    if (expected.size() < 3) expected.assign(f.offsets.begin(), f.offsets.begin() + 3);
    EXPECT_EQ(scanWhileCutting(state, "large", cut, folded()), expected) << "cut to " << cut;
  }
}

// Cuts the file short once, after the scan's first chunk.
struct CutAfterFirstChunk {
  int fd;
  off_t size;
  std::vector<int64_t> found;
  bool done = false;
};

bool collectCut(void* context, const ScanMatch& match) {
  static_cast<CutAfterFirstChunk*>(context)->found.push_back(match.offset);
  return true;
}

void cutAfterFirstChunk(void* context, int64_t) {
  CutAfterFirstChunk& c = *static_cast<CutAfterFirstChunk*>(context);
  if (c.done) return;
  EXPECT_EQ(ftruncate(c.fd, c.size), 0);
  c.done = true;
}

// A file of short records cut short after the first chunk, within a page of a later chunk: inside a
// header, inside a text block that holds the term after the cut, and in a record's last block. Past the
// cut the page reads as zeros, which read as records of an empty text, that an expression true of an
// empty text would match: the scan ends where the file now ends, with every record before the cut.
TEST_P(EngineTest, FileCutShortWithinAPageEndsTheScanThere) {
  std::string file;
  std::vector<int64_t> needles;  // the offsets of the text blocks that hold "needle" in their second half
  while (file.size() < 600 * 1024) {
    file += record("a needle and the rest of it");
    needles.push_back(static_cast<int64_t>(file.size()) + 128);
    file += record("the first block " + std::string(112, 'x') + std::string(70, 'y') + "needle");
  }
  state.chunkSize = MIN_SCAN_BUFFER;
  state.windowSize = MIN_SCAN_BUFFER + 3 * PAGE;
  const off_t middle = static_cast<off_t>(needles[needles.size() / 2]);
  for (const off_t cut : {middle - 128 + 40, middle + 100, middle + 127, static_cast<off_t>(file.size()) - 333}) {
    const std::string kept = file.substr(0, static_cast<size_t>(cut));
    for (const char* expression : {"needle", "!needle", "", "the&!needle|first"}) {
      writeTestFile("cut", file);
      Expression e;
      prepareExpression(expression, &e, TermRules{folded()});
      const int fd = open("cut", O_RDWR);
      CutAfterFirstChunk c{fd, cut, {}};
      scanMessageFile(state, fd, e, collectCut, cutAfterFirstChunk, &c);
      close(fd);
      EXPECT_EQ(c.found, reference(kept, expression)) << "cut to " << cut << ", expression \"" << expression << "\"";
    }
  }
}

// A range cut short under its scan, past the first chunks it listed the records of: the chunks read
// since the file's size was last compared are read again, and each record before the cut is listed
// once.
TEST_P(EngineTest, RangeCutShortListsEachRecordBeforeTheCutOnce) {
  std::string file;
  while (file.size() < 400 * 1024) file += record("a needle and the rest of it") + record(std::string(300, 'x'));
  state.chunkSize = MIN_SCAN_BUFFER;
  state.windowSize = MIN_SCAN_BUFFER + 3 * PAGE;
  const int64_t start = referenceRecords(file)[15].offset;
  const off_t cut = 200 * 1024 + 40;
  const std::string kept = file.substr(0, static_cast<size_t>(cut));
  std::vector<int64_t> listed;
  for (const ReferenceRecord& r : referenceRecords(kept))
    if (r.offset >= start) listed.push_back(r.offset);
  // Without a match no chunk is compared with the file's size before the cut is found.
  for (const char* expression : {"zyzzyva", "needle"}) {
    writeTestFile("cut", file);
    Expression e;
    prepareExpression(expression, &e, TermRules{folded()});
    std::vector<int64_t> visited(8192);
    const int fd = open("cut", O_RDWR);
    CutAfterFirstChunk c{fd, cut, {}};
    const ScanRange range{start, INT64_MAX, INT64_MAX, visited.data(), static_cast<int>(visited.size())};
    const ScanSummary summary = scanMessageRange(state, fd, e, range, collectCut, cutAfterFirstChunk, &c);
    close(fd);
    visited.resize(static_cast<size_t>(summary.visitedCount));
    EXPECT_EQ(visited, listed) << expression;
    EXPECT_EQ(summary.next, -1);
    std::vector<int64_t> expected;
    for (const int64_t offset : reference(kept, expression))
      if (offset >= start) expected.push_back(offset);
    EXPECT_EQ(c.found, expected) << expression;
  }
}

// Removed, or replaced by another file, after the first match: the scan reads the file it opened to
// its end.
bool collectRemoving(void* context, const ScanMatch& match) {
  auto& found = *static_cast<std::vector<int64_t>*>(context);
  found.push_back(match.offset);
  if (found.size() == 1) {
    EXPECT_EQ(unlink("large"), 0);
    writeTestFile("other", record("needle"));
    EXPECT_EQ(rename("other", "large"), 0);
  }
  return true;
}

TEST_P(EngineTest, FileRemovedOrReplacedDuringTheScanIsReadToItsEnd) {
  const LargeFile f = largeFile(20 << 20);
  writeTestFile("large", f.bytes);
  Expression e;
  prepareExpression("needle", &e, TermRules{folded()});
  const int fd = open("large", O_RDONLY);
  std::vector<int64_t> found;
  scanMessageFile(state, fd, e, collectRemoving, nullptr, &found);
  close(fd);
  EXPECT_EQ(found, f.offsets);
}

// Scans on several threads at once, each of its own file, cut short on one of them, find what each
// thread alone finds.
TEST_P(EngineTest, ScansOnSeveralThreadsAtOnce) {
  const LargeFile f = largeFile(12 << 20);
  std::string random;
  std::mt19937 generator(3);
  while (random.size() < (6 << 20)) random += randomRecord(generator);
  writeTestFile("random", random);
  const char* const expressions[] = {"cat|dog", "a&b&!quiz", "zq|xj|jaz|aab|Cat|\x80"};
  std::vector<std::vector<int64_t>> expected;
  for (const char* e : expressions) expected.push_back(reference(random, e));
  const off_t cut = (5 << 20) + 333;
  const std::vector<int64_t> cutExpected = reference(f.bytes.substr(0, static_cast<size_t>(cut)), "needle");
  for (int i = 0; i < 4; i++) writeTestFile("large" + std::to_string(i), f.bytes);
  const LiteralPath path = literalPath();
  const bool fold = folded();
  std::vector<std::vector<int64_t>> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&, i] {
      setLiteralPath(path);
      ScanState own;
      if (i < 4) got[i] = scanWhileCutting(own, "large" + std::to_string(i), cut, fold);
      else got[i] = engineMatches(own, "random", expressions[i % 3], fold);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; i++) EXPECT_EQ(got[i], cutExpected) << "thread " << i;
  for (int i = 4; i < 8; i++) EXPECT_EQ(got[i], expected[i % 3]) << "thread " << i;
}

INSTANTIATE_TEST_SUITE_P(Paths, EngineTest, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(PATH_NAMES[std::get<0>(info.param)]) +
                                  (std::get<1>(info.param) ? "_folded" : "_exact");
                         });

// A SIGBUS that no guarded scan raised goes to the handler that was there before: a fault of a mapping
// of the test's own, and one sent by kill.
void recordBusError(int) {
  const char text[] = "the earlier handler ran\n";
  ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(3);
}

void installEarlierHandlerAndScan() {
  struct sigaction action {};
  action.sa_handler = recordBusError;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
  TestDirectory dir;
  writeTestFile("conf", testFile({"cat"}));
  ScanState state;
  EXPECT_EQ(engineMatches(state, "conf", "cat").size(), 1u);  // the guard is installed by the first scan
}

TEST(BusGuardDeathTest, OtherSignalsReachTheEarlierHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where no scan ran before
  EXPECT_EXIT(
      {
        installEarlierHandlerAndScan();
        TestDirectory dir;
        writeTestFile("page", std::string(4096, 'x'));
        const int fd = open("page", O_RDWR);
        const auto* mapped = static_cast<const volatile uint8_t*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (ftruncate(fd, 0) != 0) _exit(1);
        (void)mapped[0];
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "the earlier handler ran");
  EXPECT_EXIT(
      {
        installEarlierHandlerAndScan();
        kill(getpid(), SIGBUS);
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "the earlier handler ran");
}

}  // namespace
