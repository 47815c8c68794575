// The letter case pairs of code page 437, its word characters, and the letters a caseless search takes.
#include "base/cp437.h"

#include <gtest/gtest.h>
#include <wctype.h>

#include <clocale>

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

// The model is the C library's Unicode tables (the C.UTF-8 locale), apart from the code's own.
class Cp437Unicode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { setlocale(LC_CTYPE, "C"); }
};

TEST_F(Cp437Unicode, WordBytesAreTheLettersDigitsAndUnderscoreButTheLineEnd) {
  for (int c = 1; c < 256; c++) {
    const wint_t u = cp437ToUnicode(static_cast<uint8_t>(c));
    // The C library counts ª and º among the letters, as Unicode does (Lo), and the digits are ASCII's.
    const bool word = c != 0xE3 && (iswalpha(u) || (u >= '0' && u <= '9') || u == '_');
    EXPECT_EQ(CP437_WORD[c], word) << "byte " << c;
  }
}

TEST_F(Cp437Unicode, EveryCaseOfALetterTheCodePageHasInSomeCaseIsTaken) {
  for (uint32_t u = 0x20; u < 0x3000; u++) {
    // The forms a caseless search may meet: the character itself, its small and capital letters.
    int expected = -1;
    for (const wint_t form : {static_cast<wint_t>(u), towlower(u), towupper(u), towlower(towupper(u)), towupper(towlower(u))}) {
      expected = unicodeToCp437(form);
      if (expected >= 0) break;
    }
    // And the other way: a letter of the code page whose capital or small letter it is (µ and Μ).
    for (int c = 1; c < 256 && expected < 0; c++) {
      const wint_t letter = cp437ToUnicode(static_cast<uint8_t>(c));
      if (towupper(letter) == u || towlower(letter) == u || towlower(towupper(letter)) == u) expected = c;
    }
    // π's byte ends the lines of a text: only π itself stands for it.
    if (expected == 0xE3 && u != 0x3C0) expected = -1;
    const int got = unicodeToCp437Caseless(u);
    if (expected < 0) {
      EXPECT_EQ(got, -1) << std::hex << "U+" << u;
    } else {
      EXPECT_GE(got, 0) << std::hex << "U+" << u;
      if (got < 0) continue;
      EXPECT_EQ(foldCp437(static_cast<uint8_t>(got)), foldCp437(static_cast<uint8_t>(expected))) << std::hex << "U+" << u;
    }
  }
  EXPECT_EQ(unicodeToCp437Caseless(0xC8), 0x8A);   // È: è
  EXPECT_EQ(unicodeToCp437Caseless(0x1E9E), 0xE1); // ẞ: ß
  EXPECT_EQ(unicodeToCp437Caseless(0x0416), -1);   // Ж, in no case
}

}  // namespace
