// The letter case pairs of code page 437.
#include "base/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437Fold, CapitalsFoldToTheirSmallLettersAndNothingElseChanges) {
  // Found through the glyphs, apart from the table: in ASCII, Latin-1 and Greek the small letter of a
  // capital lies 0x20 above it; a capital whose small letter the code page lacks stays as it is.
  for (int c = 0; c < 256; c++) {
    const uint32_t u = cp437ToUnicode(static_cast<uint8_t>(c));
    const bool capital = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3A9);
    const int small = capital ? unicodeToCp437(u + 0x20) : -1;
    EXPECT_EQ(foldCp437(static_cast<uint8_t>(c)), small > 0 ? small : c) << "byte " << c;
  }
  EXPECT_EQ(foldCp437(0x80), 0x87);  // Ç ç
  EXPECT_EQ(foldCp437(0xE8), 0xED);  // Φ φ
}

}  // namespace
