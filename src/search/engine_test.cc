// Tests of the expression rules and the scan engine: a table of the rules' examples, and the engine
// against a plain reference reading of the same rules on random record files whose records straddle
// every buffer boundary.
#include "search/engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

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

std::string randomRecord(std::mt19937& random) {
  static const char* const words[] = {"a", "b", "ab", "ba", "cat", "dog", " ", "\xE3", "aab"};
  TestMessage m;
  const int size = std::uniform_int_distribution<int>(0, 3000)(random);
  while (static_cast<int>(m.text.size()) < size) m.text += words[random() % 9];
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
  static const char* const parts[] = {"a", "b", "ab", "cat", "dog", "&", "|", "!", "(", ")", " ", "aab", "c\xE3"};
  std::string e;
  const int parts_count = std::uniform_int_distribution<int>(0, 12)(random);
  for (int i = 0; i < parts_count; i++) e += parts[random() % 13];
  return e.substr(0, 63);
}

TEST(EngineTest, AgreesWithTheRulesOnRandomFilesAcrossBufferBoundaries) {
  std::mt19937 random(1994);
  TestDirectory dir;
  for (int round = 0; round < 3; round++) {
    std::string file;
    while (file.size() < 1400 * 1024) file += randomRecord(random);
    // The file ends inside a record: a header cut short, or a text whose count points past the end.
    file.resize(file.size() - random() % 300);
    writeTestFile("random", file);
    for (int i = 0; i < 60; i++) {
      const std::string e = randomExpression(random);
      ASSERT_EQ(engineMatches("random", e), referenceMatches(file, e)) << "round " << round << " \"" << e << "\"";
    }
  }
}

TEST(EngineTest, NulInTheLastByteOfAText) {
  TestDirectory dir;
  TestMessage m;
  m.text = std::string(127, 'x') + '\0' + "cat";
  std::string file = testRecord(m);
  m.text = std::string(127, 'x') + "\0";
  file += testRecord(m);
  writeTestFile("nul", file);
  EXPECT_TRUE(engineMatches("nul", "cat").empty());
  EXPECT_EQ(engineMatches("nul", "xxx").size(), 2u);
}

}  // namespace
