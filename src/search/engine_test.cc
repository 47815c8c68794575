// Tests of the expression rules and the scan engine: a table of the rules' examples, and the engine
// against a plain reading of the same rules, on every literal search path, on a file whose awkward
// records meet the end of the buffer at every place and on random record files.
#include "search/engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "search/literal.h"
#include "search/record.h"
#include "search/test_records.h"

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
};

// The record rules read plainly, from a whole file in memory.
std::vector<ReferenceRecord> referenceRecords(const std::string& file) {
  std::vector<ReferenceRecord> records;
  int64_t at = 0;
  while (at + 128 <= static_cast<int64_t>(file.size())) {
    const std::string count = file.substr(at + 116, 6);
    size_t i = 0;
    while (i < 6 && (count[i] == ' ' || count[i] == '\t')) i++;
    const bool negative = i < 6 && count[i] == '-';
    if (i < 6 && (count[i] == '-' || count[i] == '+')) i++;
    int64_t n = 0;
    while (i < 6 && count[i] >= '0' && count[i] <= '9') n = n * 10 + (count[i++] - '0');
    if (negative) n = -n;
    const int64_t textBlocks = n < 1 ? 0 : n - 1;
    const int64_t readBlocks = std::min<int64_t>(textBlocks, 127);
    const int64_t available = (static_cast<int64_t>(file.size()) - at - 128) / 128;
    std::string text = file.substr(at + 128, std::min(readBlocks, available) * 128);
    text = text.substr(0, text.find('\0'));
    records.push_back({at, text});
    at += 128 + textBlocks * 128;
  }
  return records;
}

bool collect(void* context, const ScanMatch& match) {
  static_cast<std::vector<int64_t>*>(context)->push_back(match.offset);
  return true;
}

std::vector<int64_t> engineMatches(const std::string& path, const std::string& expression) {
  Expression e;
  prepareExpression(expression.c_str(), &e);
  std::vector<int64_t> offsets;
  const int fd = open(path.c_str(), O_RDONLY);
  scanMessageFile(fd, e, collect, nullptr, &offsets);
  close(fd);
  return offsets;
}

std::vector<int64_t> referenceMatches(const std::string& file, const std::string& expression) {
  std::vector<int64_t> offsets;
  for (const ReferenceRecord& r : referenceRecords(file))
    if (referenceMatch(expression, 0, r.text)) offsets.push_back(r.offset);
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
  for (const ExpressionCase& c : cases) {
    const std::vector<int64_t> found = engineMatches("texts", c.expression);
    std::string got;
    for (const ReferenceRecord& r : records)
      got += std::find(found.begin(), found.end(), r.offset) != found.end() ? 'y' : 'n';
    EXPECT_EQ(got, c.matches) << "expression \"" << c.expression << "\"";
    EXPECT_EQ(found, referenceMatches(file, c.expression)) << c.expression;
  }
}

const LiteralPath PATHS[] = {LITERAL_PORTABLE, LITERAL_SSE2, LITERAL_AVX2};
const char* const PATH_NAMES[] = {"portable", "sse2", "avx2"};

// Each test runs on one literal search path and leaves the buffer at its full size.
class EngineTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!setLiteralPath(PATHS[GetParam()])) GTEST_SKIP() << "the processor lacks " << PATH_NAMES[GetParam()];
  }
  void TearDown() override {
    setLiteralPath(previous_);
    setScanBufferSize(MAX_SCAN_BUFFER);
  }
  const LiteralPath previous_ = literalPath();
  TestDirectory dir_;
};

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
    "ZEPPELIN|Quartz",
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
  file += record("the last one " + std::string(300, 'w')).substr(0, 128 + 256 + 40) + std::string(40, 'z');
  return file;
}

TEST_P(EngineTest, SameResultsWhereverTheBufferEnds) {
  const std::string file = awkwardFile();
  writeTestFile("awkward", file);
  std::vector<std::vector<int64_t>> expected;
  for (const char* e : BOUNDARY_EXPRESSIONS) expected.push_back(referenceMatches(file, e));
  // The end of the first buffer passes every half block of the file.
  for (uint32_t size = MIN_SCAN_BUFFER; size < file.size() + 128; size += 64) {
    setScanBufferSize(size);
    for (size_t i = 0; i < std::size(BOUNDARY_EXPRESSIONS); i++)
      ASSERT_EQ(engineMatches("awkward", BOUNDARY_EXPRESSIONS[i]), expected[i])
          << "buffer " << size << ", expression \"" << BOUNDARY_EXPRESSIONS[i] << "\"";
  }
}

std::string randomRecord(std::mt19937& random) {
  static const char* const words[] = {"a", "b", "ab", "ba", "cat", "dog", " ", "\xE3", "aab", "zq", "xj", "quiz", "jaz"};
  TestMessage m;
  const int size = std::uniform_int_distribution<int>(0, 3000)(random);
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
                                      "zq", "quiz", "xj", "jaz", "&", "|"};
  std::string e;
  const int count = std::uniform_int_distribution<int>(0, 14)(random);
  for (int i = 0; i < count; i++) e += parts[random() % std::size(parts)];
  return e.substr(0, 63);
}

TEST_P(EngineTest, AgreesWithTheRulesOnRandomFiles) {
  std::mt19937 random(1994);
  for (int round = 0; round < 3; round++) {
    std::string file;
    while (file.size() < 1400 * 1024) file += randomRecord(random);
    // The file ends inside a record: a header cut short, or a text whose count points past the end.
    file.resize(file.size() - random() % 300);
    writeTestFile("random", file);
    setScanBufferSize(MIN_SCAN_BUFFER + static_cast<uint32_t>(random() % (MAX_SCAN_BUFFER - MIN_SCAN_BUFFER)));
    for (int i = 0; i < 60; i++) {
      const std::string e = randomExpression(random);
      ASSERT_EQ(engineMatches("random", e), referenceMatches(file, e)) << "round " << round << " \"" << e << "\"";
    }
  }
}

TEST_P(EngineTest, NulInTheLastByteOfAText) {
  std::string text = std::string(127, 'x') + '\0' + "cat";
  std::string file = record(text);
  file += record(std::string(127, 'x') + '\0');
  writeTestFile("nul", file);
  EXPECT_TRUE(engineMatches("nul", "cat").empty());
  EXPECT_EQ(engineMatches("nul", "xxx").size(), 2u);
  EXPECT_EQ(engineMatches("nul", "xxx&!cat").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Paths, EngineTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(PATH_NAMES[info.param]); });

}  // namespace
