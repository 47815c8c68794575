// The letter case pairs of code page 437.
#include "base/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437Fold, CapitalsFoldToTheirSmallLettersAndNothingElseChanges) {
  // Every capital of the code page whose small letter is in it too; their partners are written out here
  // rather than derived, so that a wrong glyph table shows up.
  const uint8_t pairs[][2] = {
      {0x80, 0x87},  // Ç ç
      {0x9A, 0x81},  // Ü ü
      {0x90, 0x82},  // É é
      {0x8E, 0x84},  // Ä ä
      {0x8F, 0x86},  // Å å
      {0x92, 0x91},  // Æ æ
      {0x99, 0x94},  // Ö ö
      {0xA5, 0xA4},  // Ñ ñ
      {0xE4, 0xE5},  // Σ σ
      {0xE8, 0xED},  // Φ φ
  };
  uint8_t expected[256];
  for (int c = 0; c < 256; c++) expected[c] = static_cast<uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; c++) expected[c] = static_cast<uint8_t>(c + 32);
  for (const auto& pair : pairs) expected[pair[0]] = pair[1];
  for (int c = 0; c < 256; c++) EXPECT_EQ(foldCp437(static_cast<uint8_t>(c)), expected[c]) << "byte " << c;
}

}  // namespace
