// Tests of the UTF-8 reader: each form at its edges, the forms it refuses, and a sequence cut off by
// the end of the text against one that is broken.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, ReadsTheShortestFormsAndRefusesTheRest) {
  struct Case {
    std::string text;
    int32_t codepoint;
    size_t length;
  };
  const Case cases[] = {
      {"a", 'a', 1},
      {std::string(1, '\0'), 0, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xed\x9f\xbf", 0xD7FF, 3},           // the last code point before the surrogates
      {"\xee\x80\x80", 0xE000, 3},           // the first after them
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xc3\xa9z", 0xE9, 2},                // what follows is not read
      {"\xc0\x80", UTF8_INVALID, 1},         // an overlong NUL
      {"\xc1\xbf", UTF8_INVALID, 1},
      {"\xe0\x9f\xbf", UTF8_INVALID, 1},     // overlong in three bytes
      {"\xf0\x8f\xbf\xbf", UTF8_INVALID, 1}, // overlong in four
      {"\xed\xa0\x80", UTF8_INVALID, 1},     // a surrogate
      {"\xed\xbf\xbf", UTF8_INVALID, 1},
      {"\xf4\x90\x80\x80", UTF8_INVALID, 1}, // past U+10FFFF
      {"\xf5\x80\x80\x80", UTF8_INVALID, 1},
      {"\xff", UTF8_INVALID, 1},
      {"\x80", UTF8_INVALID, 1},             // a continuation byte without its lead
      {"\xe2\x82z", UTF8_INVALID, 1},        // broken off by a byte that continues nothing
      {"\xe2\x82\xc3\xa9", UTF8_INVALID, 1},
      {"\xc3", UTF8_CUT, 1},                 // cut off by the end, each byte so far valid
      {"\xe2\x82", UTF8_CUT, 2},
      {"\xf0\x9f\x98", UTF8_CUT, 3},
      {"\xe0\x80", UTF8_INVALID, 1},         // cut off, but no byte could make it valid
      {"\xed\xa0", UTF8_INVALID, 1},
      {"\xf4\x90", UTF8_INVALID, 1},
  };
  for (const Case& c : cases) {
    const Utf8Character got = decodeUtf8At(c.text, 0);
    EXPECT_EQ(got.codepoint, c.codepoint) << testing::PrintToString(c.text);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, DecodeMovesPastACharacterOrOneBadByte) {
  const std::string text = "\xc3\xa9\xed\xa0\x80" "b";
  size_t pos = 0;
  EXPECT_EQ(decodeUtf8(text, pos), 0xE9);
  EXPECT_EQ(pos, 2u);
  for (size_t next : {3u, 4u, 5u}) {
    EXPECT_EQ(decodeUtf8(text, pos), -1);
    EXPECT_EQ(pos, next);
  }
  EXPECT_EQ(decodeUtf8(text, pos), 'b');
  EXPECT_EQ(pos, 6u);
}

}  // namespace
