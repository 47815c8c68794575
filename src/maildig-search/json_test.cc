// The JSON writer, on hostile headers and texts.
#include "json.h"

#include <gtest/gtest.h>

#include <string>

#include "qwk/qwkmessage.h"
#include "threads.h"

namespace {

using namespace std::string_literals;

TEST(Json, StringsEscapeWhatJsonNeedsAndReplaceWhatIsNotUtf8) {
  const struct {
    // The s suffix on the literal keeps the bytes after an embedded NUL; a plain char pointer
    // would end that case at "nul".
    std::string utf8;
    const char* json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
      {"nul\0esc\x1b del\x7f tab\t nl\n"s, "\"nul\\u0000esc\\u001b del\\u007f tab\\u0009 nl\\n\""},
      {"caf\xC3\xA9 \xE2\x94\x80", "\"caf\xC3\xA9 \xE2\x94\x80\""},
      {"bad \xFF \xC3 \xC0\xAF \xED\xA0\x80!", "\"bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD "
                                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!\""},
  };
  // In the last case each byte that is not UTF-8 gives its own U+FFFD, not one per broken
  // sequence: 0xC0 0xAF gives two and 0xED 0xA0 0x80 three.
  for (const auto& c : cases) {
    std::string out;
    appendJsonString(out, c.utf8);
    EXPECT_EQ(out, c.json);
  }
}

TEST(Json, OneObjectPerMatchWithTheHeaderAndTheText) {
  std::string record;
  // The subject is built with its length of 9 bytes because it holds a NUL. Its 0xE3 is expected
  // as the glyph π, while in the text 0xE3 ends a line and becomes \n.
  appendMessage(record,
                {.number = 42, .date = "12-31-93", .time = "23:59", .to = "A\"LL\\", .from = "E\x1b[2J\x7f",
                 .subject = std::string("N\0L\n\"x\"\xE3\x82", 9)},
                "line one\xE3\x1b]0;title\x07\xE3\"quoted\\\"\xE3\xE3" "From x\xE3");
  record.push_back('\0');
  // Taken after the last push_back, which may move the buffer. The header is the first BLOCK_SIZE
  // bytes; the text follows, ended by the NUL just added.
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  const ConferenceDescription conference{.boardName = "Retro\"Net", .name = "G\x82n\\eral"};
  const MessageLinks links{"<42@x.invalid>", "<41@x.invalid>", {"<40@x.invalid>", "<41@x.invalid>"}};
  std::string out;
  appendJson(out, {&conference, "BOARDS\\RETRO\\GEN.MSG", 1280, bytes, bytes + BLOCK_SIZE, &links}, {true, false});
  // Control bytes are glyphs before they are JSON: ESC is U+2190, 0x7F U+2302, NUL a blank, LF U+25D9.
  EXPECT_EQ(out,
            "{\"board\":\"Retro\\\"Net\",\"conference\":\"G\xC3\xA9n\\\\eral\",\"file\":\"BOARDS\\\\RETRO\\\\GEN.MSG\","
            "\"offset\":1280,\"number\":42,\"date\":\"12-31-93\",\"time\":\"23:59\","
            "\"from\":\"E\xE2\x86\x90[2J\xE2\x8C\x82\",\"to\":\"A\\\"LL\\\\\","
            "\"subject\":\"N L\xE2\x97\x99\\\"x\\\"\xCF\x80\xC3\xA9\","
            "\"message_id\":\"<42@x.invalid>\",\"in_reply_to\":\"<41@x.invalid>\","
            "\"references\":[\"<40@x.invalid>\",\"<41@x.invalid>\"],"
            "\"text\":\"line one\\n\xE2\x86\x90]0;title\xE2\x80\xA2\\n\\\"quoted\\\\\\\"\\n\\nFrom x\\n\"}\n");

  // A FILE of the command line: no board or conference, the name as the shell gave it; without the
  // text; a number field without digits.
  record[3] = 'x';
  // Changing record[3] in place moves nothing, so bytes still points at the header. One non-digit
  // makes the whole number null.
  out.clear();
  const MessageLinks none{"<1@x.invalid>", "", {}};
  // The file name is read as UTF-8, so its stray 0xFF becomes U+FFFD, while 0x82 in the conference
  // name above was read as code page 437 and became é.
  appendJson(out, {nullptr, "my\xFF.msg", 0, bytes, bytes + BLOCK_SIZE, &none}, {false, false});
  EXPECT_EQ(out.substr(0, out.find(",\"date\"")),
            "{\"board\":null,\"conference\":null,\"file\":\"my\xEF\xBF\xBD.msg\",\"offset\":0,\"number\":null");
  EXPECT_EQ(out.find("\"text\""), std::string::npos);
  EXPECT_NE(out.find(",\"in_reply_to\":null,\"references\":[]}"), std::string::npos) << out;
}

TEST(Json, KludgeLinesLeaveTheTextForAMemberOfTheirOwn) {
  std::string record;
  // The blank line after "Hi" belongs to the text, hence two \n there; the one after SEEN-BY
  // appears in neither member.
  appendMessage(record, {.date = "12-31-93", .time = "23:59", .to = "ALL", .from = "BOB", .subject = "S"},
                "\x01MSGID: 1:2/3 a\xE3Hi\xE3\xE3--- \xE3 * Origin: x\xE3SEEN-BY: 1/1\xE3\xE3");
  record.push_back('\0');
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  const MessageLinks links{"<a@1=3A2/3>", "", {}};
  const MatchRecord match{nullptr, "f", 0, bytes, bytes + BLOCK_SIZE, &links};
  // Only the end of each object is compared. The leading [] of the third case is the empty
  // references array, which shows that no text member stands before the kludges.
  const struct {
    JsonParts parts;
    const char* end;
  } cases[] = {
      {{true, false}, ",\"text\":\"Hi\\n\\n\"}\n"},
      {{true, true}, ",\"text\":\"Hi\\n\\n\",\"kludges\":[\"\xE2\x98\xBAMSGID: 1:2/3 a\",\"--- \",\" * Origin: x\",\"SEEN-BY: 1/1\"]}\n"},
      {{false, true}, "[],\"kludges\":[\"\xE2\x98\xBAMSGID: 1:2/3 a\",\"--- \",\" * Origin: x\",\"SEEN-BY: 1/1\"]}\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendJson(out, match, c.parts);
    EXPECT_TRUE(out.ends_with(c.end)) << out;
  }
}

}  // namespace
