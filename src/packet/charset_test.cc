// Tests of UTF-8 in packets: HEADERS.DAT's marks, the rule that tells a UTF-8 message, and the
// conversion of texts, header fields and whole records to code page 437.
#include "packet/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "packet/messages.h"
#include "packet/testsupport/testpackets.h"

namespace {

// Each row is one conversion with its expected bytes, and the row's name is printed when it fails.
// The flag passed as true asks for message text, where lines end in 0xE3; false asks for a header
// field.
TEST(CharsetTest, Utf8TextBecomesCodePage437WithLookAlikesAndStandIns) {
  // Literals are split where a hex digit follows an escape: "\xA9e" would be read as one escape
  // that takes in the e, so the e stands in a literal of its own.
  const struct {
    const char* name;
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"accents and line feeds", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e\nok\n", "Cr\x8Ame br\x96l\x82" "e\xE3ok\xE3"},
      {"CR LF pairs", "one\r\ntwo\r\n", "one\xE3two\xE3"},
      {"a lone CR stays", "a\rb", "a\rb"},
      {"typographic punctuation", "don\xE2\x80\x99t \xE2\x80\x94 \xE2\x80\x9Cso\xE2\x80\x9D\xE2\x80\xA6", "don't - \"so\"..."},
      {"accents after their letter", "Cre\xCC\x80me, fac\xCC\xA7" "ade, x\xCC\x81", "Cr\x8Ame, fa\x87" "ade, x"},
      {"no byte in code page 437", "\xF0\x9F\x98\x80 \xC2\x85 \xE4\xB8\xAD", "? ? ?"},
      {"glyphs of code page 437", "\xE2\x94\x80\xE2\x96\x88\xCE\xB1\xC2\xA0", "\xC4\xDB\xE0\xFF"},
      {"controls stay as they are", "\x1B[1mbold\x1B[0m\ttab\x01" "X", "\x1B[1mbold\x1B[0m\ttab\x01" "X"},
      {"the byte order mark goes", "\xEF\xBB\xBFhi", "hi"},
      {"bytes that are not UTF-8", "a\xFF" "b\xC0\xAF" "c\xED\xA0\x80", "a?b??c???"},
      {"a lone 0xE3 ends a line", "a\xE3" "b", "a\xE3" "b"},
      {"a cut sequence at the end", "a\xC3", "a?"},
      {"glyphs whose bytes are the line end and the line feed", "2\xCF\x80r \xE2\x97\x99", "2pir ?"},
  };
  // In message text LF and CR LF both shrink to one 0xE3, while a CR alone is kept. Pi has the
  // byte 0xE3 in code page 437 and would break the line, so it is spelled "pi"; the glyph at 0x0A
  // becomes "?". Each byte that is not UTF-8 gives one "?": the three bytes ED A0 80 give three.
  for (const auto& c : cases) EXPECT_EQ(utf8ToCp437Text(c.utf8, true), c.cp437) << c.name;
  // A header field has no lines: there every glyph is its byte.
  EXPECT_EQ(utf8ToCp437Text("a\nb \xCF\x80\xE2\x97\x99", false), "a\nb \xE3\n");
}

// The rows run in order of authority: a mark from HEADERS.DAT first, then a CHRS kludge in the
// text, then the bytes and line ends themselves.
TEST(CharsetTest, AMarkDecidesElseAUtf8TextWithLineFeeds) {
  // Both samples hold the same words, once as UTF-8 with line feeds and once as code page 437 with
  // 0xE3. Without a mark the first counts as UTF-8 and the second does not, so a row that expects
  // the opposite proves that the mark or kludge decided.
  const std::string utf8 = "Cr\xC3\xA8me\nbr\xC3\xBBl\xC3\xA9" "e\n";
  const std::string cp437 = "Cr\x8Ame\xE3" "br\x96l\x82" "e\xE3";
  const struct {
    const char* name;
    CharsetMark mark;
    // A std::string, so that the row padded with 20 NULs keeps them; a plain literal would be cut
    // at the first NUL.
    std::string text;
    bool utf8;
  } cases[] = {
      {"marked UTF-8", CharsetMark::UTF8, cp437, true},
      {"marked as another set", CharsetMark::OTHER, utf8, false},
      {"UTF-8 with line feeds", CharsetMark::NONE, utf8 + std::string(20, '\0'), true},
      {"ASCII with line feeds", CharsetMark::NONE, "plain\nlines\n", true},
      {"code page 437", CharsetMark::NONE, cp437, false},
      {"ASCII with 0xE3 line ends", CharsetMark::NONE, "plain\xE3lines\xE3", false},
      {"UTF-8 on one line", CharsetMark::NONE, "Cr\xC3\xA8me", false},
      {"a CHRS kludge says UTF-8", CharsetMark::NONE, "@MSGID: 1\xE3@CHRS: UTF-8 4\xE3" + cp437, true},
      {"a ^A CHRS kludge names another set", CharsetMark::NONE, "\x01" "CHRS: CP437 2\n" + utf8, false},
      {"a CHRS kludge after long lines", CharsetMark::NONE,
       "Some twenty-odd bytes of prose\xE3" "and thirty-three more of it here\n\x01" "CHRS: UTF-8 4\n" + cp437, true},
      {"HEADERS.DAT outranks the kludge", CharsetMark::OTHER, "@CHRS: UTF-8 4\n" + utf8, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isUtf8Message(c.mark, c.text), c.utf8) << c.name;
}

// Section names are hexadecimal byte offsets of message headers in MESSAGES.DAT, so [80] speaks of
// the record at byte 128.
TEST(CharsetTest, HeadersDatMarksMessagesByTheirOffset) {
  // The sections cover clashes as well: the first [80] wins over the later one, Utf8=True wins
  // over the LATIN-1 kludge in [280], and the line under [zz], which is no number, must not leak
  // into [200]. The 10,000 x's put a very long line before the one that counts.
  const std::string file =
      "[80]\r\nUtf8 = true\r\nSubject: Cr\xC3\xA8me\r\n\r\n"
      "[100]\r\nutf8: false\r\n"
      "[180]\r\nX-FTN-CHRS: UTF-8 4\r\n"
      "[200]\r\nMessage-ID: <a=b:c>\r\n"
      "[zz]\r\nUtf8 = true\r\n"
      "[280]\nX-FTN-CHRS: LATIN-1 2\nUtf8=True\n"
      "[80]\nUtf8 = false\n"
      "[2C0]\nUtf8 = true\n"
      "[40000000]\nUtf8 = true\n"
      "[300]\n" + std::string(10000, 'x') + "\nUtf8 = true";
  // Fed whole, byte by byte and in sevens, the file must give the same marks, wherever a piece
  // cuts a line or a section name.
  for (size_t piece : {file.size(), size_t{1}, size_t{7}}) {
    HeadersDat headers;
    for (size_t at = 0; at < file.size(); at += piece) headers.feed(std::string_view(file).substr(at, piece));
    // The last line has no line feed, so the mark of 0x300 depends on this call.
    headers.finish();
    // 0x2C0 is 704, five and a half blocks of 128 bytes, so its section is ignored although it is
    // well formed. 0x81 and 0x400 have no section at all.
    const std::pair<uint64_t, CharsetMark> expected[] = {
        {0x80, CharsetMark::UTF8}, {0x100, CharsetMark::OTHER}, {0x180, CharsetMark::UTF8}, {0x200, CharsetMark::NONE},
        {0x280, CharsetMark::UTF8}, {0x300, CharsetMark::UTF8}, {0x81, CharsetMark::NONE},
        // No message starts between blocks, nor past the largest MESSAGES.DAT that is read.
        {0x2C0, CharsetMark::NONE}, {0x40000000, CharsetMark::NONE}, {0x400, CharsetMark::NONE},
    };
    for (const auto& [offset, mark] : expected) EXPECT_EQ(headers.markAt(offset), mark) << piece << " " << offset;
  }
}

TEST(CharsetTest, AUtf8RecordIsRewrittenWithItsBlockCount) {
  // 130 characters in 150 bytes: two blocks of UTF-8, one and a bit of code page 437.
  std::string text;
  for (int i = 0; i < 10; i++) text += "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e\n";
  std::string cp437;
  for (int i = 0; i < 10; i++) cp437 += "Cr\x8Ame br\x96l\x82" "e\xE3";
  // The sender is the odd one out: 0x84 cannot start a UTF-8 character, so that field must be kept
  // whole and not get a "?".
  std::string record = packetRecord({.subject = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e et g\xC3\xA2tx\xC3\xA9",
                                   .text = text,
                                   .from = "\x84NNE",  // code page 437 already: left as it stands
                                   .to = "Ren\xC3\xA9"});
  // One header block and two of text. The checks below build on this count, so the test stops here
  // if it is wrong.
  ASSERT_EQ(paddedBlockCount(reinterpret_cast<const uint8_t*>(record.data())), 3u);
  convertUtf8Record(record);
  const std::string header = record.substr(0, BLOCK_SIZE);
  // The subject's 25 bytes end inside the last "é": that character is dropped.
  EXPECT_EQ(header.substr(HEADER_SUBJECT.offset, HEADER_SUBJECT.width), std::string("Cr\x8Ame br\x96l\x82" "e et g\x83tx").append(5, ' '));
  EXPECT_EQ(header.substr(HEADER_FROM.offset, HEADER_FROM.width), std::string("\x84NNE").append(21, ' '));
  EXPECT_EQ(header.substr(HEADER_TO.offset, HEADER_TO.width), std::string("Ren\x82").append(21, ' '));
  EXPECT_EQ(paddedBlockCount(reinterpret_cast<const uint8_t*>(header.data())), 3u);
  EXPECT_EQ(header.substr(HEADER_BLOCK_COUNT.offset, HEADER_BLOCK_COUNT.width), "3     ");
  // 130 bytes of text leave 126 blanks in the second block. Since the substring runs to the end of
  // the record, this also checks that nothing follows the third block.
  EXPECT_EQ(record.substr(BLOCK_SIZE), cp437 + std::string(2 * BLOCK_SIZE - cp437.size(), ' '));

  // Without text the record is its header alone, and the conversion must not add a block to it.
  std::string empty = packetRecord({.text = ""});
  convertUtf8Record(empty);
  EXPECT_EQ(empty.size(), size_t{BLOCK_SIZE});
  EXPECT_EQ(paddedBlockCount(reinterpret_cast<const uint8_t*>(empty.data())), 1u);
}

}  // namespace
