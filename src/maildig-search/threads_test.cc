// The threads of a conference: replies by REPLY kludges and by reference numbers, loops and
// self-references, repeated numbers, the threads of matches, and the links written out.
#include "threads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"
#include "qwk/testsupport/testrecords.h"

namespace {

struct TestConference {
  TestDirectory directory;
  int fd = -1;
  ConferenceIndex index;

  explicit TestConference(const std::vector<TestMessage>& messages, IdHash hash = keyedIdHash) {
    std::string file;
    for (const TestMessage& m : messages) file += testRecord(m);
    writeTestFile("conf.msg", file);
    fd = open("conf.msg", O_RDONLY);
    buildConferenceIndex(fd, &index, hash);
  }
  ~TestConference() { close(fd); }

  MessageLinks links(size_t record) {
    const int64_t offset = index.offsets[record];
    MessageHeader header;
    uint8_t text[MESSAGE_TEXT_SIZE];
    readRecord(fd, offset, header, text);
    ConferenceLinks links(fd, index, {"CONF.MSG", "BOARD"});
    return links.linksOf(offset, header.bytes, text);
  }
};

TestMessage message(int32_t number, int32_t reference, const std::string& text = "text\xE3") {
  TestMessage m;
  m.number = number;
  m.reference = reference;
  m.text = text;
  return m;
}

std::string made(int32_t number, int ordinal = 0) {
  return "<" + std::to_string(number) + ".01-02-94.12=3A34.SENDER" + (ordinal > 0 ? "." + std::to_string(ordinal) : "") +
         "@CONF=2EMSG.BOARD.invalid>";
}

const char* const FIRST_ID = "<00000001@1=3A234/56>";
const char* const SECOND_ID = "<00000002@1=3A234/56>";

std::vector<TestMessage> replies() {
  return {
      message(1, 0, "\x01MSGID: 1:234/56 00000001\xE3hi\xE3"),                       // 0
      message(2, 0, "@MSGID: 1:234/56 00000002\xE3@REPLY: 1:234/56 00000001\xE3"),  // 1 replies to 0 by kludge
      message(3, 2),                                                                // 2 to 1 by number
      message(4, 3),                                                                // 3 to 2: a reply to a reply
      message(5, 5),                                                                // 4 to itself
      message(6, 7),                                                                // 5 and 6 to each other
      message(7, 6),
      message(8, 0),                                                                // 7 and 8: one number twice
      message(8, 0),
      message(9, 8),                                                                // 9 to the 8 before it
      message(10, 0, "\x01REPLY: 9:9/9 dead\xE3"),                                  // 10 to one held elsewhere
      message(11, 99),                                                              // 11 to one not held at all
      message(12, 1, "\x01REPLY: 1:234/56 00000002\xE3"),                           // 12: the kludge goes first
  };
}

TEST(Threads, RepliesByKludgeOrNumberWithLoopsBroken) {
  TestConference c(replies());
  EXPECT_EQ(c.index.parents, (std::vector<int32_t>{NO_PARENT, 0, 1, 2, NO_PARENT, NO_PARENT, 5, NO_PARENT, NO_PARENT,
                                                   8, PARENT_ELSEWHERE, NO_PARENT, 1}));
  EXPECT_EQ(c.index.roots, (std::vector<uint32_t>{0, 0, 0, 0, 4, 5, 5, 7, 8, 8, 10, 11, 0}));
  EXPECT_EQ(c.index.ordinals, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(c.index.msgidIds, (std::vector<bool>{true, true, false, false, false, false, false, false, false, false,
                                                 false, false, false}));
  // The records of the threads of matches, as the offsets visited.
  const auto threadOf = [&](const std::vector<int64_t>& offsets) {
    MatchThreads threads(c.index);
    for (const int64_t offset : offsets) threads.add(offset);
    std::vector<int64_t> out;
    threads.visit([&](int64_t offset) { out.push_back(offset); });
    return out;
  };
  const auto recordsOf = [&](const std::vector<size_t>& records) {
    std::vector<int64_t> offsets;
    for (const size_t r : records) offsets.push_back(c.index.offsets[r]);
    return offsets;
  };
  const struct {
    std::vector<size_t> matches, thread;
  } cases[] = {
      {{3}, {0, 1, 2, 3, 12}},
      {{12, 6, 0}, {0, 1, 2, 3, 5, 6, 12}},
      {{9}, {8, 9}},
      {{4, 11}, {4, 11}},
      {{}, {}},
  };
  for (const auto& k : cases) EXPECT_EQ(threadOf(recordsOf(k.matches)), recordsOf(k.thread)) << k.matches.size();
  // Offsets the index does not hold stay, alone, in file order among the rest.
  const int64_t eight = c.index.offsets[8], nine = c.index.offsets[9];
  EXPECT_EQ(threadOf({5, eight + 1, nine, nine + 1}), (std::vector<int64_t>{5, eight, eight + 1, nine, nine + 1}));
}

TEST(Threads, TheLinksWrittenOut) {
  TestConference c(replies());
  const struct {
    size_t record;
    std::string id, inReplyTo;
    std::vector<std::string> references;
  } cases[] = {
      {0, FIRST_ID, "", {}},
      {1, SECOND_ID, FIRST_ID, {FIRST_ID}},
      {3, made(4), made(3), {FIRST_ID, SECOND_ID, made(3)}},
      {4, made(5), "", {}},
      {5, made(6), "", {}},
      {6, made(7), made(6), {made(6)}},
      {8, made(8, 1), "", {}},
      {9, made(9), made(8, 1), {made(8, 1)}},
      {10, made(10), "<dead@9=3A9/9>", {"<dead@9=3A9/9>"}},
      {11, made(11), "", {}},
      {12, made(12), SECOND_ID, {FIRST_ID, SECOND_ID}},
  };
  for (const auto& k : cases) {
    const MessageLinks links = c.links(k.record);
    EXPECT_EQ(links.id, k.id) << k.record;
    EXPECT_EQ(links.inReplyTo, k.inReplyTo) << k.record;
    EXPECT_EQ(links.references, k.references) << k.record;
  }
}

TEST(Threads, AMessageIdGivenTwiceAndALongChain) {
  // The second message with the first one's MSGID is another message: it gets an id of its own, and a
  // reply by the kludge goes to the first.
  std::vector<TestMessage> messages = {message(1, 0, "\x01MSGID: 1:2/3 abc\xE3"), message(2, 0, "\x01MSGID: 1:2/3 abc\xE3"),
                                       message(3, 0, "\x01REPLY: 1:2/3 abc\xE3")};
  for (int32_t n = 4; n <= 33; n++) messages.push_back(message(n, n - 1));
  TestConference c(messages);
  EXPECT_EQ(c.links(0).id, "<abc@1=3A2/3>");
  EXPECT_EQ(c.links(1).id, made(2));
  EXPECT_EQ(c.links(2).inReplyTo, "<abc@1=3A2/3>");
  // 32 messages before the last: the thread's first and the nearest 19.
  const MessageLinks links = c.links(32);
  ASSERT_EQ(links.references.size(), MAX_REFERENCES);
  EXPECT_EQ(links.references.front(), "<abc@1=3A2/3>");
  EXPECT_EQ(links.references[1], made(14));
  EXPECT_EQ(links.references.back(), made(32));
  EXPECT_EQ(links.inReplyTo, made(32));
  // 20 before it: all of them; 21: the first and the nearest 19.
  EXPECT_EQ(c.links(21).references.size(), MAX_REFERENCES);
  EXPECT_EQ(c.links(21).references[1], made(3));
  EXPECT_EQ(c.links(22).references[1], made(4));
}

TEST(Threads, TheLinksOfManyMessagesWhoseIdsTakeEachOthersPlaces) {
  // From the second message on, each replies to the one before it or to the one KNOWN_IDS before it,
  // so that the ids kept take each other's places; one ConferenceLinks writes them all.
  const auto kept = static_cast<int32_t>(KNOWN_IDS);
  std::vector<TestMessage> messages;
  for (int32_t n = 1; n <= 2 * kept + 10; n++) messages.push_back(message(n, n > kept && n % 2 == 0 ? n - kept : n - 1));
  TestConference c(messages);
  ConferenceLinks links(c.fd, c.index, {"CONF.MSG", "BOARD"});
  MessageHeader header;
  uint8_t text[MESSAGE_TEXT_SIZE];
  for (const TestMessage& m : messages) {
    const int64_t offset = c.index.offsets[static_cast<size_t>(m.number - 1)];
    readRecord(c.fd, offset, header, text);
    const MessageLinks got = links.linksOf(offset, header.bytes, text);
    ASSERT_EQ(got.id, made(m.number));
    if (m.number == 1) continue;
    ASSERT_EQ(got.inReplyTo, made(m.reference)) << m.number;
    ASSERT_EQ(got.references.front(), made(1)) << m.number;
  }
}

// Every id one key, as two ids may have under any hash: only the ids tell them apart.
uint64_t oneKey(std::string_view) { return 1; }
// A key by the first byte of the id's serial, all kept by the walk in one pair of places, where each
// new key takes the older one's.
uint64_t onePlace(std::string_view id) { return static_cast<uint8_t>(id[1]) * uint64_t{KNOWN_IDS} << 1; }

TEST(Threads, IdsThatShareAKeyAreToldApartByTheirIds) {
  const std::vector<TestMessage> messages = {
      message(1, 0, "\x01MSGID: 1:2/3 aaa\xE3"),
      message(2, 0, "\x01MSGID: 1:2/3 bbb\xE3"),
      message(3, 0, "\x01REPLY: 1:2/3 bbb\xE3"),                     // to 1, not to 0
      message(4, 0, "\x01MSGID: 1:2/3 fff\xE3\x01REPLY: 1:2/3 ccc\xE3"),  // to none held
      message(5, 0, "\x01MSGID: 1:2/3 aaa\xE3"),                     // 0's id again: an id of its own
      message(6, 0, "\x01MSGID: 1:2/3 ddd\xE3\x01REPLY: 1:2/3 aaa\xE3"),  // to 0, not to 4, the one kept
      message(7, 0, "\x01MSGID: 1:2/3 eee\xE3\x01REPLY: 1:2/3 eee\xE3"),  // to itself
  };
  for (const IdHash hash : {keyedIdHash, oneKey, onePlace}) {
    TestConference c(messages, hash);
    EXPECT_EQ(c.index.parents,
              (std::vector<int32_t>{NO_PARENT, NO_PARENT, 1, PARENT_ELSEWHERE, NO_PARENT, 0, NO_PARENT}));
    EXPECT_EQ(c.index.msgidIds, (std::vector<bool>{true, true, false, true, false, true, true}));
    EXPECT_EQ(c.links(2).inReplyTo, "<bbb@1=3A2/3>");
    EXPECT_EQ(c.links(4).id, made(5));
  }
  // The fixture of the tests above links the same replies when all its ids share one key.
  EXPECT_EQ(TestConference(replies(), oneKey).index.parents, TestConference(replies()).index.parents);
}

TEST(Threads, KludgesBeyondTheFirstBlocksOfAText) {
  // The index reads the start of each text first: kludges that run on past it are read in full.
  std::string kludges;
  for (int i = 0; i < 5; i++) kludges += "\x01PID: " + std::string(95, 'x') + "\xE3";
  TestConference c({message(1, 0, kludges + "\x01MSGID: 1:2/3 deep\xE3text\xE3"),
                    message(2, 0, "\x01REPLY: 1:2/3 deep\xE3")});
  EXPECT_EQ(c.index.parents, (std::vector<int32_t>{NO_PARENT, 0}));
  EXPECT_EQ(c.links(1).inReplyTo, "<deep@1=3A2/3>");
  EXPECT_EQ(c.links(0).id, "<deep@1=3A2/3>");
}

}  // namespace
