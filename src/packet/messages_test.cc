// Tests of the scan of MESSAGES.DAT and conference files, and of the message key.
#include "packet/messages.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "packet/testsupport/testpackets.h"

namespace {

// Runs RecordReader over MESSAGES.DAT images built in strings, and checks which records it
// returns, what it reports as damage and how it stops when its source fails. scan() does the
// reading and gathers offsets, lengths and damage into a Found, which the tests compare with
// tables. The other tests overwrite single header fields to check the number clean-up and the
// message key, which must stay the same across spellings of one message.
std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string header(const TestMessage& m = {}) { return testHeader(m); }

struct Found {
  std::vector<std::pair<size_t, size_t>> records;  // offset and length
  std::vector<std::tuple<DamageKind, size_t, size_t>> damage;
};

// The records and damage a reader finds in data handed out `piece` bytes at a time; each record's text
// is read in full or in part, or left to next(), by turns.
Found scan(const std::string& data, bool withBanner, size_t piece = SIZE_MAX) {
  Found f;
  StringSource source(data, piece);
  RecordReader reader(source, data.size(), withBanner,
                      [&](const Damage& d) { f.damage.emplace_back(d.kind, d.offset, d.length); });
  // The turn decides how the text is consumed: 0 reads all of it in pieces of up to 100 bytes, 1
  // reads at most 7 at a time and stops once it has more than 20, 2 reads none. next() must find
  // the following record after each of these.
  for (int turn = 0; reader.next(); turn++) {
    f.records.emplace_back(reader.offset(), reader.length());
    EXPECT_TRUE(isMessageHeader(reader.header()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.header()), BLOCK_SIZE),
              data.substr(reader.offset(), BLOCK_SIZE));
    std::string text;
    uint8_t part[100];
    for (size_t n; turn % 3 != 2 && (n = reader.readText(part, turn % 3 == 0 ? sizeof part : 7)) > 0;) {
      text.append(reinterpret_cast<const char*>(part), n);
      if (turn % 3 == 1 && text.size() > 20) break;
    }
    EXPECT_EQ(text, data.substr(reader.offset() + BLOCK_SIZE, text.size()));
    // Only a text read to its end can show the full length. Padding counts: a six-byte text in a
    // record of 256 bytes comes back as 128 bytes.
    if (turn % 3 == 0) {
      EXPECT_EQ(text.size(), reader.length() - BLOCK_SIZE);
    }
  }
  EXPECT_FALSE(reader.failed()) << reader.problem();
  return f;
}

TEST(MessagesTest, ScanFindsTheRecordsAndNamesTheDamage) {
  const std::string one = packetRecord({.text = "short\xE3"});                  // 2 blocks
  // A text that fills its block must not gain an empty one: 128 + 128 gives a length of 256.
  const std::string full = packetRecord({.text = std::string(BLOCK_SIZE, 'x')});  // text exactly one block
  const std::string three = packetRecord({.text = std::string(200, 'y')});      // 3 blocks
  const std::string junk(BLOCK_SIZE, 'j');
  const std::string pad(BLOCK_SIZE, '\0');
  const std::string ban = blankFilledBlock(TEST_BANNER);
  using D = DamageKind;
  // Offsets add up from the blocks: after a banner, `one` starts at 128 and is 256 long, so what
  // follows starts at 384. Two junk blocks there make one damage of 256 bytes, and the next record
  // starts at 640. Padding blocks and a short tail of blanks are no damage.
  const struct {
    const char* name;
    std::string data;
    bool withBanner;
    Found expected;
  } cases[] = {
      {"banner and records", ban + one + full + three, true, {{{128, 256}, {384, 256}, {640, 384}}, {}}},
      {"block 0 a header is a record", one + three, true, {{{0, 256}, {256, 384}}, {}}},
      {"a conference file has no banner", one + one, false, {{{0, 256}, {256, 256}}, {}}},
      {"no banner test without the banner flag", ban + one, false, {{{128, 256}}, {{D::NOT_A_RECORD, 0, 128}}}},
      {"padding between and after records", ban + one + pad + three + pad + std::string(10, ' '), true,
       {{{128, 256}, {512, 384}}, {}}},
      {"blocks that are no record, then records again", ban + one + junk + junk + three, true,
       {{{128, 256}, {640, 384}}, {{D::NOT_A_RECORD, 384, 256}}}},
      {"a count that points past the end", ban + one + three.substr(0, 300), true,
       {{{128, 256}}, {{D::RUNS_PAST_END, 384, 300}}}},
      {"the file ends inside a header", ban + one + one.substr(0, 100), true,
       {{{128, 256}}, {{D::TRAILING_BYTES, 384, 100}}}},
      {"only a banner", ban, true, {}},
      {"empty", "", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pieces of 131 bytes, three more than a block, end at shifting places within the blocks; the
    // result must not depend on where.
    for (size_t piece : {SIZE_MAX, size_t{1}, size_t{131}}) {
      const Found got = scan(c.data, c.withBanner, piece);
      EXPECT_EQ(got.records, c.expected.records) << piece;
      EXPECT_EQ(got.damage, c.expected.damage) << piece;
    }
  }
}

TEST(MessagesTest, AReadThatFailsOrEndsEarlyStopsTheReaderWithTheReason) {
  // A banner of 128 bytes, a record of 256 and one of 128 + 384 make 896 bytes. The second header
  // spans 384 to 512, so a source that fails at 400 fails inside it.
  const std::string data = messagesDat({{.number = 1}, {.number = 2, .text = std::string(300, 'z')}});
  const struct {
    const char* name;
    size_t size;    // announced
    size_t failAt;  // where the source fails
    const char* problem;
  } cases[] = {
      {"a read error", data.size(), 400, "the test source failed"},
      {"fewer bytes than announced", data.size() + 128, SIZE_MAX, "it ends after 896 of its 1024 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringSource source(data, 64, c.failAt);
    // A failing source says nothing about the contents, so it must come out as a problem and not
    // as damage.
    RecordReader reader(source, c.size, true, [](const Damage&) { ADD_FAILURE() << "no damage expected"; });
    int records = 0;
    while (reader.next()) records++;
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.problem(), c.problem);
    EXPECT_LE(records, 2);
  }
}

TEST(MessagesTest, NumbersPaddedWithNulsAreWrittenWithBlanks) {
  const struct {
    // The embedded NULs need the explicit lengths, and \0002 is a NUL followed by the digit 2, as
    // an octal escape takes at most three digits. In the count, NULs before the digit become
    // blanks and those after it stay; in the number, trailing ones become blanks.
    std::string number, count, number2, count2;
  } cases[] = {
      {std::string("401\0\0\0\0", 7), std::string("\0\0002\0\0\0", 6), "401    ", std::string("  2\0\0\0", 6)},
      {"    401", std::string("2\0\0\0\0\0", 6), "    401", std::string("2\0\0\0\0\0", 6)},
  };
  for (const auto& c : cases) {
    std::string h = withField(withField(header(), HEADER_NUMBER, c.number), HEADER_BLOCK_COUNT, c.count);
    // Taken before the clean-up, to show below that both forms give the same key.
    const std::string key = messageKey(bytes(h).data());
    normaliseNumbers(reinterpret_cast<uint8_t*>(h.data()));
    EXPECT_EQ(h, withField(withField(header(), HEADER_NUMBER, c.number2), HEADER_BLOCK_COUNT, c.count2));
    EXPECT_EQ(messageKey(bytes(h).data()), key);
    EXPECT_EQ(paddedBlockCount(bytes(h).data()), 2u);
  }
  std::string h = header();
  setBlockCount(reinterpret_cast<uint8_t*>(h.data()), 1234);
  EXPECT_EQ(h.substr(HEADER_BLOCK_COUNT.offset, HEADER_BLOCK_COUNT.width), "1234  ");
}

TEST(MessagesTest, RecordsCarryTheirConference) {
  // 258 is 0x0102, which would read as 513 with its bytes swapped; 65535 is the largest value
  // sixteen bits hold.
  const std::string data = messagesDat({{.conference = 0}, {.conference = 258}, {.conference = 65535}});
  std::vector<uint16_t> conferences;
  for (const auto& [offset, length] : scan(data, true).records) {
    conferences.push_back(headerConference(bytes(data).data() + offset));
  }
  EXPECT_EQ(conferences, (std::vector<uint16_t>{0, 258, 65535}));
}

TEST(MessagesTest, TheKeyIsNumberDateTimeSenderAddresseeAndSubject) {
  const std::string base = header();
  const std::string key = messageKey(bytes(base).data());
  // Ways of writing the same message.
  const std::string same[] = {
      withField(base, HEADER_NUMBER, "1      "),
      withField(base, HEADER_SUBJECT, std::string("Subject\0\0\0", 10)),
      withField(base, HEADER_STATUS, "*"),
      withField(base, HEADER_CONFERENCE, "\x05"),
      withField(base, HEADER_BLOCK_COUNT, "9     "),
      withField(base, HEADER_REFERENCE, "     123"),
  };
  for (const std::string& h : same) EXPECT_EQ(messageKey(bytes(h).data()), key);
  // Each field of the key on its own.
  const std::string other[] = {
      header({.number = 2}),       header({.date = "01-03-94"}),  header({.time = "12:35"}),
      header({.from = "OTHER"}),   header({.to = "SENDER"}),      header({.subject = "Subject 2"}),
      header({.subject = " Subject"}),
  };
  for (const std::string& h : other) EXPECT_NE(messageKey(bytes(h).data()), key) << h;
  // Fields do not run into one another.
  EXPECT_NE(messageKey(bytes(header({.from = "AB", .to = "C"})).data()),
            messageKey(bytes(header({.from = "A", .to = "BC"})).data()));
}

}  // namespace
