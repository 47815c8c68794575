// The mbox writer: the separator line, the headers, and the quoting of "From " lines.
#include "mbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qwk/qwkmessage.h"
#include "threads.h"

namespace {

const MessageFields PLAIN{.date = "12-31-93", .time = "12:00", .to = "ALL", .from = "BOB", .subject = "S"};
const MessageLinks LINKS{"<7.12-31-93.23=3A59.ALICE=20SMITH@FORSALE=2EMSG.RETRO_NET.invalid>", "", {}};

std::string mbox(const MessageFields& fields, const std::string& text, bool inBase, const MessageLinks& links = LINKS) {
  std::string record;
  appendMessage(record, fields, text);
  record.push_back('\0');
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  const ConferenceDescription conference{.boardId = "RETRO_NET", .boardName = "RetroNet_BBS", .name = "For_sal\x82"};
  std::string out;
  if (inBase) appendMbox(out, {&conference, "BOARDS\\RETRO_NET\\FORSALE.MSG", 0, bytes, bytes + BLOCK_SIZE, &links});
  else appendMbox(out, {nullptr, "conf", 0, bytes, bytes + BLOCK_SIZE, &links});
  return out;
}

TEST(Mbox, AMessageWithItsHeadersAndQuotedFromLines) {
  const std::string out =
      mbox({.number = 7, .date = "12-31-93", .time = "23:59", .to = "Sue \"Q\" O'Neil", .from = "ALICE SMITH",
            .subject = "Selling my modem"},
           "Hi,\xE3\xE3" "From the desk of Alice\xE3>From here\xE3>>From there\xE3 From inside\xE3" "From\xE3"
           "Fromage\xE3" "bye",
           true);
  EXPECT_EQ(out,
            "From ALICE_SMITH@retro-net.invalid Fri Dec 31 23:59:00 1993\n"
            "From: \"ALICE SMITH\" <ALICE_SMITH@retro-net.invalid>\n"
            "To: \"Sue \\\"Q\\\" O'Neil\" <Sue_Q_O_Neil@retro-net.invalid>\n"
            "Subject: Selling my modem\n"
            "Date: Fri, 31 Dec 1993 23:59:00 -0000\n"
            "Message-ID: <7.12-31-93.23=3A59.ALICE=20SMITH@FORSALE=2EMSG.RETRO_NET.invalid>\n"
            "X-Maildig-Conference: =?UTF-8?B?UmV0cm9OZXRfQkJTL0Zvcl9zYWzDqQ==?=\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=UTF-8\n"
            "Content-Transfer-Encoding: 8bit\n"
            "\n"
            "Hi,\n"
            "\n"
            ">From the desk of Alice\n"
            ">>From here\n"
            ">>>From there\n"
            " From inside\n"
            "From\n"
            "Fromage\n"
            "bye\n"
            "\n");
}

TEST(Mbox, HostileHeadersCannotAddHeadersOrLines) {
  // Control bytes become glyphs, which are not ASCII: such fields are encoded words, with no line end,
  // quote or "=?" of their own left to misread.
  const std::string out = mbox({.date = "02-30-94", .time = "xx:xx", .to = "", .from = "\x0a" "Bcc: x@y\x0d",
                                .subject = "=?UTF-8?B?SGk=?= \x1b[31m"},
                               "\x0a" "From evil Mon Jan  1 00:00:00 1990\xE3", false);
  EXPECT_EQ(out,
            // A date that does not parse: the epoch in the separator line, no Date header.
            "From Bcc_x_y@qwk.invalid Thu Jan  1 00:00:00 1970\n"
            "From: =?UTF-8?B?4peZQmNjOiB4QHnimao=?= <Bcc_x_y@qwk.invalid>\n"
            "To: \"\" <unknown@qwk.invalid>\n"
            "Subject: =?UTF-8?B?PT9VVEYtOD9CP1NHaz0/PSDihpBbMzFt?=\n"
            "Message-ID: <7.12-31-93.23=3A59.ALICE=20SMITH@FORSALE=2EMSG.RETRO_NET.invalid>\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=UTF-8\n"
            "Content-Transfer-Encoding: 8bit\n"
            "\n"
            "\xE2\x97\x99" "From evil Mon Jan  1 00:00:00 1990\n"
            "\n");
}

TEST(Mbox, ABlankThatBeginsAValueIsKept) {
  // Readers drop the blanks after a header's colon: an unstructured value keeps its own in an encoded
  // word, a name in its quoted string.
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"Re: modem", "Re: modem"},
      {" Re: modem", "=?UTF-8?B?IFJlOiBtb2RlbQ==?="},
      {"two  blanks inside", "two  blanks inside"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendHeaderValue(out, c.value);
    EXPECT_EQ(out, c.written);
  }
  const std::string out = mbox({.date = "01-02-94", .time = "12:00", .to = "ALL", .from = "  BOB", .subject = "  Re"},
                               "", false);
  EXPECT_NE(out.find("\nFrom: \"  BOB\" <BOB@qwk.invalid>\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nSubject: =?UTF-8?B?ICBSZQ==?=\n"), std::string::npos) << out;
}

TEST(Mbox, LongValuesAreFoldedIntoWordsThatEndBetweenCharacters) {
  // 45 bytes a word would end inside the 22nd "\xC3\xA9" (bytes 44 and 45): the word ends before it.
  std::string value = "xx";
  for (int i = 0; i < 30; i++) value += "\xC3\xA9";
  std::string out;
  appendHeaderValue(out, value);
  const size_t fold = out.find("\n ");
  ASSERT_NE(fold, std::string::npos);
  EXPECT_EQ(out.find("\n ", fold + 1), std::string::npos);
  EXPECT_EQ(out, "=?UTF-8?B?eHjDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6k=?=\n "
                 "=?UTF-8?B?w6nDqcOpw6nDqcOpw6nDqcOp?=");
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    EXPECT_LE((end == std::string::npos ? out.size() : end) - start, 76u);
    start = end == std::string::npos ? out.size() : end + 1;
  }
}

TEST(Mbox, KludgesBecomeHeadersAndTheIdsAreWritten) {
  const MessageLinks links{"<3@x.invalid>", "<2@x.invalid>", {"<1@x.invalid>", "<2@x.invalid>"}};
  const std::string out =
      mbox({.date = "12-31-93", .time = "23:59", .to = "ALL", .from = "BOB", .subject = "Re: modem"},
           "\x01MSGID: 1:234/56 1a2b\xE3@TZUTC: 0100\xE3\x01PID: =?x?=\xE3Hi\xE3--- \xE3 * Origin: Home (1:234/56)\xE3"
           "SEEN-BY: 1/1 2/2\xE3\x01Via 1:234/56\xE3\xE3",
           false, links);
  EXPECT_EQ(out.substr(out.find("\nDate: ") + 1, out.find("\nMIME-Version") - out.find("\nDate: ")),
            "Date: Fri, 31 Dec 1993 23:59:00 +0100\n"
            "Message-ID: <3@x.invalid>\n"
            "In-Reply-To: <2@x.invalid>\n"
            "References: <1@x.invalid> <2@x.invalid>\n"
            "X-FTN-MSGID: 1:234/56 1a2b\n"
            "X-FTN-TZUTC: 0100\n"
            "X-FTN-PID: =?UTF-8?B?PT94Pz0=?=\n"  // "=?" would be read as an encoded word
            "X-FTN-SEEN-BY: 1/1 2/2\n"
            "X-FTN-VIA: 1:234/56\n");
  // The tear and origin lines stay in the text.
  EXPECT_TRUE(out.ends_with("8bit\n\nHi\n--- \n * Origin: Home (1:234/56)\n\n")) << out;

  // Each id of References on a line of its own where the line would pass 78 characters.
  const std::string id(60, 'i');
  const MessageLinks many{"<4@x.invalid>", "<" + id + "3>", {"<" + id + "1>", "<" + id + "2>", "<" + id + "3>"}};
  const std::string folded = mbox(PLAIN, "", false, many);
  EXPECT_NE(folded.find("\nReferences: <" + id + "1>\n <" + id + "2>\n <" + id + "3>\n"), std::string::npos) << folded;
}

TEST(Mbox, ALineTooLongForEightBitMakesTheBodyQuotedPrintable) {
  const std::string longLine(1000, 'x');
  const std::string out = mbox(PLAIN,
                               "From here = there \xE3" + longLine + "\xE3" "caf\x82\xE3>From x\xE3" "end  \xE3", false);
  const std::string body = out.substr(out.find("\n\n") + 2);
  EXPECT_NE(out.find("\nContent-Transfer-Encoding: quoted-printable\n"), std::string::npos);
  std::string expected = "=46rom here =3D there=20\n";
  for (int i = 0; i < 13; i++) expected += std::string(75, 'x') + "=\n";
  expected += std::string(25, 'x') + "\ncaf=C3=A9\n=3EFrom x\nend =20\n\n";
  EXPECT_EQ(body, expected);
  // At 998 bytes, the longest line RFC 5322 allows, it stays 8bit.
  EXPECT_NE(mbox(PLAIN, std::string(998, 'x') + "\xE3", false).find("Encoding: 8bit\n"), std::string::npos);
  EXPECT_NE(mbox(PLAIN, "From" + std::string(994, 'x') + "\xE3", false).find("Encoding: 8bit\n"),
            std::string::npos);
  EXPECT_NE(mbox(PLAIN, "From " + std::string(993, 'x') + "\xE3", false).find("quoted-printable"),
            std::string::npos);  // with the ">" that quotes it, 999
}

TEST(Mbox, LinesOfEncodedWordsStayWithin76Characters) {
  // A long name after a long header name: the first word holds the 15 characters that fit after the
  // name, the rest goes onto the next line.
  std::string out = "X-Maildig-Conference: ";
  std::string value;
  for (int i = 0; i < 30; i++) value += "\xC3\xA9";
  appendHeaderValue(out, value);
  size_t longest = 0;
  for (size_t start = 0; start < out.size();) {
    const size_t end = std::min(out.find('\n', start), out.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  EXPECT_LE(longest, 76u) << out;
  EXPECT_EQ(out, "X-Maildig-Conference: =?UTF-8?B?w6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOp?=\n "
                 "=?UTF-8?B?w6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOp?=");
}

}  // namespace
