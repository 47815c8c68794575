// The reader of kludge lines: which lines are kludges, where the start and the tail of a text lie, and
// the readings of TZUTC and MSGID values.
#include "qwk/kludges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(Kludges, LinesReadAsKludgesOrLeftAsText) {
  const struct {
    std::string line;
    KludgePlace place;
    const char* name;  // nullptr: no kludge
    const char* value;
  } cases[] = {
      {"\x01MSGID: 1:234/56 1a2b3c4d", KLUDGE_AT_START, "MSGID", "1:234/56 1a2b3c4d"},
      {"\x01INTL 1:2/3 4:5/6", KLUDGE_AT_START, "INTL", "1:2/3 4:5/6"},  // a blank ends the name too
      {"\x01Via 1:234/56 @20240101.120000", KLUDGE_AT_END, "Via", "1:234/56 @20240101.120000"},
      {"@MSGID: 1:234/56 1a2b3c4d", KLUDGE_AT_START, "MSGID", "1:234/56 1a2b3c4d"},
      {"@tzutc:   -0500  ", KLUDGE_AT_START, "tzutc", "-0500"},
      {"@REPLY 1:234/56 1", KLUDGE_AT_START, nullptr, nullptr},       // "@" needs the colon
      {"@Sue: see you there", KLUDGE_AT_START, nullptr, nullptr},     // and a kludge's name
      {"@MSGID:", KLUDGE_AT_START, nullptr, nullptr},                 // and a value
      {"\x01", KLUDGE_AT_START, nullptr, nullptr},
      {"\x01:x", KLUDGE_AT_START, nullptr, nullptr},
      {"\x01PID: caf\x82", KLUDGE_AT_START, nullptr, nullptr},        // beyond ASCII
      {"\x01PID: a\x01" "b", KLUDGE_AT_START, nullptr, nullptr},      // a control byte
      {"\x01PID: " + std::string(249, 'x'), KLUDGE_AT_START, "PID", nullptr},  // 255 bytes
      {"\x01PID: " + std::string(250, 'x'), KLUDGE_AT_START, nullptr, nullptr},
      {"SEEN-BY: 1/1 2/2", KLUDGE_AT_END, "SEEN-BY", "1/1 2/2"},
      {"PATH: 234/56", KLUDGE_AT_END, "PATH", "234/56"},
      {"SEEN-BY: 1/1", KLUDGE_AT_START, nullptr, nullptr},            // only at the end
      {"@MSGID: 1:2/3 4", KLUDGE_AT_END, nullptr, nullptr},           // only at the start
      {"Seen-by: 1/1", KLUDGE_AT_END, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    Kludge kludge;
    const bool read = readKludge(c.line, c.place, &kludge);
    EXPECT_EQ(read, c.name != nullptr) << c.line;
    if (!read) continue;
    EXPECT_EQ(kludge.name, c.name);
    if (c.value != nullptr) {
      EXPECT_EQ(kludge.value, c.value);
    }
  }
}

TEST(Kludges, TheStartAndTheTailOfAText) {
  const std::string tear = "--- GoldED", origin = " * Origin: Retro\x82 BBS (1:234/56)";
  const struct {
    std::vector<std::string> lines;
    KludgeLines where;
  } cases[] = {
      {{"\x01MSGID: 1:2/3 4", "@PID: x 1", "Hello", tear, origin, "SEEN-BY: 1/1", "\x01PATH: 2/3", "", ""}, {2, 3, 5}},
      {{"Hello", "--- ", origin}, {0, 1, 3}},
      {{"Hello", origin, "", ""}, {0, 1, 4}},         // the blank lines after it belong to the tail
      {{"Hello", tear}, {0, 1, 2}},
      {{"Hello", "SEEN-BY: 1/1"}, {0, 1, 1}},
      {{"Hello", "", ""}, {0, 3, 3}},                 // blank lines alone are text
      {{"Hello", origin, tear}, {0, 2, 3}},           // a tear line after the origin is the tail alone
      {{tear, "Hello"}, {0, 2, 2}},                   // within the text, text
      {{"\x01MSGID: 1:2/3 4", "\x01PATH: 2/3"}, {2, 2, 2}},  // every line a start kludge
      {{"Hello", "\x01PATH: 2/3", "SEEN-BY: " + std::string(300, '1')}, {0, 3, 3}},  // overlong: text
      {{"Hello", "----", origin}, {0, 2, 3}},         // "----" is a line of the text
      {{}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> lines(c.lines.begin(), c.lines.end());
    const KludgeLines where = findKludgeLines(lines);
    EXPECT_EQ(where.start, c.where.start) << testing::PrintToString(c.lines);
    EXPECT_EQ(where.tail, c.where.tail) << testing::PrintToString(c.lines);
    EXPECT_EQ(where.control, c.where.control) << testing::PrintToString(c.lines);
  }
  const std::vector<std::string_view> lines = {"\x01MSGID: 1:2/3 4", "@TZUTC: 0100", "\x01tzutc: -0500", "text"};
  std::string_view value;
  EXPECT_TRUE(startKludge(lines, findKludgeLines(lines), "tzutc", &value));
  EXPECT_EQ(value, "0100");  // the first one
  EXPECT_FALSE(startKludge(lines, findKludgeLines(lines), "REPLY", &value));
}

TEST(Kludges, TheStartKludgesOfATextAsItsLinesGiveThem) {
  const struct {
    std::string text;  // NUL-terminated as the record reader leaves it
    std::vector<std::string> names;
  } cases[] = {
      {"\x01MSGID: 1:2/3 4\xE3@REPLY: 1:2/3 5\xE3text\xE3\x01PID: x\xE3", {"MSGID", "REPLY"}},
      {"\x01MSGID: 1:2/3 4" + std::string(120, ' '), {"MSGID"}},  // the last line, without its padding
      {"\x01PID: " + std::string(249, 'x') + std::string(6, ' '), {"PID"}},
      {"\x01PID: x\xE3  \xE3\x01TID: y\xE3", {"PID"}},
      {std::string("\x01PID: x\0\xE3\x01TID: y\xE3", 17), {"PID"}},  // the text ends at its NUL
      {"\xE3\x01PID: x", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    visitStartKludges(reinterpret_cast<const uint8_t*>(c.text.c_str()),
                      [&](const Kludge& kludge) { names.emplace_back(kludge.name); });
    EXPECT_EQ(names, c.names) << testing::PrintToString(c.text);
  }
}

TEST(Kludges, UtcOffsetsAndMessageIdParts) {
  const struct {
    const char* value;
    bool read;
    int minutes;
  } offsets[] = {
      {"-0500", true, -300}, {"0100", true, 60}, {"+0530", true, 330}, {"0000", true, 0}, {"2359", true, 1439},
      {"2400", false, 0},    {"0060", false, 0}, {"-500", false, 0},   {"01:00", false, 0}, {"", false, 0},
  };
  for (const auto& c : offsets) {
    int minutes = 12345;
    EXPECT_EQ(readUtcOffset(c.value, &minutes), c.read) << c.value;
    if (c.read) {
      EXPECT_EQ(minutes, c.minutes) << c.value;
    }
  }
  std::string_view address, serial;
  EXPECT_TRUE(splitMessageId("2:5020/1042.17@fidonet   5a3b1c2d", &address, &serial));
  EXPECT_EQ(address, "2:5020/1042.17@fidonet");
  EXPECT_EQ(serial, "5a3b1c2d");
  EXPECT_TRUE(splitMessageId("<a b@c> 1", &address, &serial));
  EXPECT_EQ(address, "<a b@c>");
  EXPECT_FALSE(splitMessageId("1a2b3c4d", &address, &serial));
}

}  // namespace
