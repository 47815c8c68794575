// Tests of the literal searches on every code path the processor runs, exact and with case folded: each
// against a plain search of the same bytes (folded, of the bytes with their letters in small form),
// with texts that end against an unreadable page, so that a read past either end of a text fails the
// test; and the record walk that the searches carry along, against the walk alone.
#include "search/literal.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/testsupport/casefolded.h"
#include "qwk/testsupport/testrecords.h"
#include "search/recordwalk.h"

namespace {

const LiteralPath PATHS[] = {LITERAL_PORTABLE, LITERAL_SSE2, LITERAL_AVX2};
const char* const PATH_NAMES[] = {"portable", "sse2", "avx2"};

// Memory between two inaccessible pages: a text placed against either of them cannot be read beyond.
class GuardedText {
 public:
  GuardedText() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<uint8_t*>(mmap(nullptr, (PAGES + 2) * page_, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + (PAGES + 1) * page_, page_, PROT_NONE);
  }
  ~GuardedText() { munmap(base_, (PAGES + 2) * page_); }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  // Copies the text so that it ends at the upper guard page, or starts at the lower one.
  const uint8_t* place(const std::string& text, bool atEnd) {
    uint8_t* at = atEnd ? base_ + (PAGES + 1) * page_ - text.size() : base_ + page_;
    memcpy(at, text.data(), text.size());
    return at;
  }

 private:
  static constexpr size_t PAGES = 4;
  size_t page_;
  uint8_t* base_;
};

// The first place where the needle occurs, or -1.
long plainFind(const std::string& haystack, const std::string& needle) {
  const size_t at = haystack.find(needle);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

class LiteralTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  void SetUp() override {
    if (!setLiteralPath(PATHS[path()])) GTEST_SKIP() << "the processor lacks " << PATH_NAMES[path()];
  }
  void TearDown() override { setLiteralPath(previous_); }
  int path() const { return std::get<0>(GetParam()); }
  bool folded() const { return std::get<1>(GetParam()); }

  const LiteralPath previous_ = literalPath();

  // The plain search's answer, on folded bytes where case is ignored.
  long plain(const std::string& haystack, const std::string& needle) {
    return folded() ? plainFind(caseFolded(haystack), caseFolded(needle)) : plainFind(haystack, needle);
  }

  long find(const std::string& needle, const std::string& haystack, bool atEnd) {
    Literal literal;
    prepareLiteral(reinterpret_cast<const uint8_t*>(needle.data()), static_cast<int>(needle.size()), folded(),
                   &literal);
    const uint8_t* text = guarded_.place(haystack, atEnd);
    const uint8_t* found = findLiteral(literal, text, haystack.size());
    return found == nullptr ? -1 : static_cast<long>(found - text);
  }

  GuardedText guarded_;
};

std::string randomText(std::mt19937& random, size_t length, const std::string& alphabet) {
  std::string text(length, ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

// Needles from 1 to 63 bytes, rare and common bytes, bytes from 0x80 up and the line end, planted at
// every place of texts of many lengths, against texts of the needle's own bytes that make near misses.
TEST_P(LiteralTest, FindsTheFirstOccurrenceAtEveryPlace) {
  std::mt19937 random(7);
  const std::string needles[] = {"z", "e", "\xE3", "\x82", "ab", "zq", "the", "cat", "jukebox", "\x81\xE3\x82",
                                 "people", "crème", "0123456789abcdefghijklmnopqrstuvwxyzABCDEF",
                                 std::string(33, 'a') + "b", std::string(63, 'x'), "JukeBox", "\x80\x87\x99\x94",
                                 "Z"};
  for (const std::string& needle : needles) {
    // Texts of the needle's bytes, in both cases, and a few others: most places hold a partial
    // occurrence.
    std::string alphabet = needle + " eE";
    for (char c : needle)
      alphabet += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (size_t length : {0ul, 1ul, 31ul, 64ul, 127ul, 128ul, 129ul, 200ul, 513ul}) {
      std::string text = randomText(random, length, alphabet);
      // Break every accidental occurrence, so that only the planted one counts.
      for (long at; (at = plain(text, needle)) >= 0;) text[static_cast<size_t>(at) + needle.size() - 1] = '#';
      for (bool atEnd : {false, true}) {
        ASSERT_EQ(find(needle, text, atEnd), -1) << "length " << length;
        for (size_t at = 0; at + needle.size() <= length; at++) {
          std::string planted = text;
          planted.replace(at, needle.size(), needle);
          ASSERT_EQ(find(needle, planted, atEnd), plain(planted, needle))
              << "needle \"" << needle << "\" at " << at << " of " << length << (atEnd ? ", text at a page end" : "");
        }
      }
    }
  }
}

TEST_P(LiteralTest, AgreesWithAPlainSearchOnRandomTexts) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; round++) {
    const std::string alphabet = round % 2 ? "abAB" : "a b\xE3\x80\x87\xFFzqZ";
    const std::string needle = randomText(random, 1 + random() % (round % 5 == 0 ? 40 : 4), alphabet);
    const std::string text = randomText(random, random() % 700, alphabet);
    const bool atEnd = round % 3 == 0;
    ASSERT_EQ(find(needle, text, atEnd), plain(text, needle)) << "round " << round;
  }
}

// The set search: the earliest place where any term occurs, with every term that occurs there.
struct SetResult {
  long at;
  uint32_t which;
  bool operator==(const SetResult& other) const { return at == other.at && which == other.which; }
};

void PrintTo(const SetResult& r, std::ostream* out) { *out << "at " << r.at << " terms " << r.which; }

SetResult plainFindAny(const std::vector<std::string>& terms, const std::string& text) {
  SetResult result{-1, 0};
  for (size_t i = 0; i < terms.size(); i++) {
    const long at = plainFind(text, terms[i]);
    if (at < 0 || (result.at >= 0 && at > result.at)) continue;
    if (at != result.at) result.which = 0;
    result.at = at;
    result.which |= 1u << i;
  }
  return result;
}

class LiteralSetTest : public LiteralTest {
 protected:
  SetResult plainAny(const std::vector<std::string>& terms, const std::string& text) {
    if (!folded()) return plainFindAny(terms, text);
    std::vector<std::string> small;
    for (const std::string& t : terms) small.push_back(caseFolded(t));
    return plainFindAny(small, caseFolded(text));
  }

  SetResult findAny(const std::vector<std::string>& terms, const std::string& text, bool atEnd) {
    return findAny(terms, text, guarded_.place(text, atEnd), nullptr);
  }

  // The search of text, which stands at placed, with the walk carried along when there is one.
  SetResult findAny(const std::vector<std::string>& terms, const std::string& text, const uint8_t* placed,
                    RecordWalk* walk) {
    Literal literals[MAX_LITERAL_SET];
    const Literal* pointers[MAX_LITERAL_SET];
    for (size_t i = 0; i < terms.size(); i++) {
      prepareLiteral(reinterpret_cast<const uint8_t*>(terms[i].data()), static_cast<int>(terms[i].size()), folded(),
                     &literals[i]);
      pointers[i] = &literals[i];
    }
    LiteralSet set;
    prepareLiteralSet(pointers, static_cast<int>(terms.size()), &set);
    uint32_t which = 0;
    const uint8_t* found = findAnyLiteral(set, placed, text.size(), &which, walk);
    return found == nullptr ? SetResult{-1, 0} : SetResult{static_cast<long>(found - placed), which};
  }
};

// Terms whose fingerprint stands late may begin before a term found earlier in the text; terms of
// common bytes only; terms that begin at the same place, share their ends, or overlap; terms of one
// and two bytes; letters of both cases; sets of one to eight.
TEST_P(LiteralSetTest, FindsTheEarliestTermAndAllThatStartThere) {
  const std::vector<std::vector<std::string>> sets = {
      {"zeppelin", "xenon", "zyzzyva", "quixotic"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaz", "aq"},
      {"the", "and", "for", "you", "are", "was", "but", "not"},
      {"cat", "catalog", "at", "\xE3"},
      {"jukebox", "quartz", "zep", "xen", "qua", "juk", "jaz", "zoo"},
      {"\x82t\xE9", "\x80", "ab\xFF"},
      {"q"},
      {"ing", "string", "ring", "in", "g", "strings", "tring", "ng"},
      {"aba", "bab", "abab", "ba", "a", "b", "aab", "bba"},
      {"Modem", "FIDONET", "zModem", "sysop", "\x99l", "\x94L", "\xE4\xE8", "Baud"},
  };
  std::mt19937 random(13);
  for (const auto& terms : sets) {
    // One term alone in a text of other bytes, at every place of its last 80 and of its first 40.
    for (const std::string& term : terms) {
      const std::string filler = randomText(random, 700, "#%&");
      for (size_t at = 0; at + term.size() <= filler.size(); at++) {
        if (at >= 40 && at + term.size() + 80 < filler.size()) continue;
        for (size_t length : {filler.size(), at + term.size()}) {
          std::string text = filler.substr(0, length);
          text.replace(at, term.size(), term);
          ASSERT_EQ(findAny(terms, text, true), plainAny(terms, text)) << term << " at " << at << " of " << length;
          ASSERT_EQ(findAny(terms, text, false), plainAny(terms, text)) << term << " at " << at << " of " << length;
        }
      }
    }
    std::string alphabet = " ";
    for (const std::string& t : terms) alphabet += t + caseFolded(t);
    for (int round = 0; round < 400; round++) {
      std::string text = randomText(random, random() % 600, alphabet);
      if (round % 2 == 0 && !text.empty()) {
        const std::string& term = terms[random() % terms.size()];
        text.replace(random() % text.size(), 0, term);
      }
      const bool atEnd = round % 3 != 0;
      ASSERT_EQ(findAny(terms, text, atEnd), plainAny(terms, text)) << "set of " << terms[0] << ", round " << round;
    }
  }
}

TEST_P(LiteralSetTest, AgreesWithAPlainSearchOnRandomSets) {
  std::mt19937 random(17);
  const std::string alphabet = "abz q\xE3\x90\x82" "AB";
  for (int round = 0; round < 3000; round++) {
    std::vector<std::string> terms(1 + random() % MAX_LITERAL_SET);
    for (std::string& t : terms) t = randomText(random, 1 + random() % (round % 7 == 0 ? 50 : 5), alphabet);
    // Every other text lacks the last two bytes of the terms' alphabet, so that the search often
    // runs to the end.
    const std::string text = randomText(random, random() % 900, round % 2 ? alphabet.substr(0, 5) : alphabet);
    ASSERT_EQ(findAny(terms, text, round % 4 < 2), plainAny(terms, text)) << "round " << round;
  }
}

// Short records, as a busy echo holds them: header-only ones, texts of one or two blocks, counts of
// no digits and of more blocks than follow; the last one's count points past the end.
std::string shortRecords(std::mt19937& random, size_t size) {
  std::string records;
  while (records.size() < size) {
    TestMessage m;
    m.text = randomText(random, random() % 300, "ab zq\xE3");
    if (random() % 9 == 0) m.countField = random() % 2 ? "1" : "      ";
    if (random() % 50 == 0) m.countField = "140";
    records += testRecord(m);
  }
  TestMessage last;
  last.countField = "12";
  return records + testRecord(last);
}

RecordWalk walkOf(const uint8_t* buffer, size_t length, uint32_t* start, uint32_t* textEnd) {
  return RecordWalk{buffer, static_cast<uint32_t>(length), 0, 0, 0, start, textEnd, -1};
}

// A search with the walk carried along finds what it finds without it, takes no step past the walk's
// limit, and leaves the walk where the walk alone, finished, would have gone: wherever the limit
// stands, with every occurrence the search stops at.
TEST_P(LiteralSetTest, SearchesCarryTheRecordWalkAlong) {
  std::mt19937 random(19);
  const std::vector<std::vector<std::string>> sets = {{"zq"}, {"ab b"}, {"zq", "qa", "bbb z"}, {"a"}, {"\xE3z", "ZQ"}};
  for (int round = 0; round < 40; round++) {
    const std::string buffer = shortRecords(random, 1000 + random() % 12000);
    const uint8_t* placed = guarded_.place(buffer, round % 2 == 0);
    std::vector<uint32_t> start(buffer.size() / BLOCK_SIZE + 1), textEnd(start.size());
    RecordWalk alone = walkOf(placed, buffer.size(), start.data(), textEnd.data());
    alone.walkTo(static_cast<uint32_t>(buffer.size()));
    const std::vector<uint32_t> expectedStart = start, expectedEnd = textEnd;
    const auto& terms = sets[round % sets.size()];
    for (const uint32_t limit : {0u, 1000u, static_cast<uint32_t>(random() % buffer.size()),
                                 static_cast<uint32_t>(buffer.size())}) {
      std::fill(start.begin(), start.end(), 0);
      RecordWalk carried = walkOf(placed, buffer.size(), start.data(), textEnd.data());
      carried.allow(limit);
      for (size_t at = 0; at <= buffer.size();) {
        const std::string rest = buffer.substr(at);
        const SetResult got = findAny(terms, rest, placed + at, &carried);
        ASSERT_EQ(got, findAny(terms, rest, placed + at, nullptr)) << "round " << round << " at " << at;
        if (got.at < 0) break;
        at += static_cast<size_t>(got.at) + 1;
      }
      for (int r = 0; r < carried.count; r++) ASSERT_LE(start[r] + BLOCK_SIZE, limit) << "round " << round;
      carried.walkTo(static_cast<uint32_t>(buffer.size()));
      ASSERT_EQ(carried.count, alone.count) << "round " << round << ", limit " << limit;
      ASSERT_EQ(carried.position, alone.position);
      ASSERT_EQ(carried.reach, alone.reach);
      for (int r = 0; r < alone.count; r++) {
        ASSERT_EQ(start[r], expectedStart[r]) << "round " << round << ", record " << r;
        ASSERT_EQ(textEnd[r], expectedEnd[r]) << "round " << round << ", record " << r;
      }
    }
  }
}

std::string testName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  return std::string(PATH_NAMES[std::get<0>(info.param)]) + (std::get<1>(info.param) ? "_folded" : "_exact");
}
INSTANTIATE_TEST_SUITE_P(Paths, LiteralTest, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()),
                         testName);
INSTANTIATE_TEST_SUITE_P(Paths, LiteralSetTest, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()),
                         testName);

}  // namespace
