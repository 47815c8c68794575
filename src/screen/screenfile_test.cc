// Tests of painting the form's background from maildig.scr.
#include "screen/screenfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "screen/status.h"

namespace {

// A file of the given length: a header of 'H's, then for cell i the character i mod 251 and the
// attribute (i * 7) mod 256, so that every cell read from the file can be told apart.
std::string screenBytes(size_t length) {
  std::string s(7, 'H');
  for (size_t i = 0; s.size() < length; i++) {
    s += static_cast<char>(i % 251);
    if (s.size() < length) s += static_cast<char>((i * 7) % 256);
  }
  return s;
}

// Expects cell (row, column) to hold what screenBytes put there, or 0xFF for bytes past `length`.
void expectCell(size_t length, int16_t row, int16_t column) {
  const size_t i = static_cast<size_t>(row * 80 + column);
  const size_t at = 7 + 2 * i;
  const uint8_t character = at < length ? static_cast<uint8_t>(i % 251) : 0xFF;
  const uint8_t attribute = at + 1 < length ? static_cast<uint8_t>((i * 7) % 256) : 0xFF;
  ASSERT_EQ(cellChar(row, column), character) << row << "," << column;
  ASSERT_EQ(cellAttr(row, column), attribute) << row << "," << column;
}

class ScreenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headlessReset();
    for (int16_t c = 0; c < 80; c++) putChar('r', 24, c, PC_GREEN, PC_BLUE);
  }
  TestDirectory directory;
};

TEST_F(ScreenFileTest, PaintsRowsZeroToTwentyThreeFromTheBytesThatAreThere) {
  // Empty, ending mid-row, ending between a character and its attribute, exact, and longer.
  for (size_t length : {size_t{0}, size_t{5}, size_t{1000}, size_t{1001}, size_t{3847}, size_t{4007}}) {
    headlessReset();
    for (int16_t c = 0; c < 80; c++) putChar('r', 24, c, PC_GREEN, PC_BLUE);
    writeTestFile("maildig.scr", screenBytes(length));
    ASSERT_EQ(loadScreenFile(), STATUS_NONE) << length;
    for (int16_t r = 0; r < 24; r++)
      for (int16_t c = 0; c < 80; c++) expectCell(length, r, c);
    EXPECT_EQ(headlessRow(24), std::string(80, 'r')) << length;
    EXPECT_EQ(cellAttr(24, 0), 0x12);
  }
}

TEST_F(ScreenFileTest, ControlBytesArePaintedLikeAnyOther) {
  const std::string cells = std::string("\x00\x0A\x0D\x1A\x1A\x0D\x0A\x00", 8);
  writeTestFile("maildig.scr", "\x1A\x1A\x1A\x1A\x1A\x1A\x1A" + cells + std::string(3840 - cells.size(), 'x'));
  ASSERT_EQ(loadScreenFile(), STATUS_NONE);
  const uint8_t expected[4][2] = {{0x00, 0x0A}, {0x0D, 0x1A}, {0x1A, 0x0D}, {0x0A, 0x00}};
  for (int16_t c = 0; c < 4; c++) {
    EXPECT_EQ(cellChar(0, c), expected[c][0]) << c;
    EXPECT_EQ(cellAttr(0, c), expected[c][1]) << c;
  }
  EXPECT_EQ(cellChar(23, 79), 'x');
}

TEST_F(ScreenFileTest, NameIsFoundWithoutRegardToCaseAndAMissingFileChangesNothing) {
  ASSERT_EQ(loadScreenFile(), STATUS_NO_SCREEN_FILE);
  EXPECT_EQ(headlessRow(0), std::string(80, ' '));
  EXPECT_EQ(headlessRow(24), std::string(80, 'r'));

  writeTestFile("MAILDIG.SCR", screenBytes(4007));
  ASSERT_EQ(loadScreenFile(), STATUS_NONE);
  expectCell(4007, 23, 79);
}

TEST_F(ScreenFileTest, WithoutItsOwnCopyTheStartDirectoryGetsTheOneThatCameWithTheProgram) {
  // Each copy paints its own letter; a program lives in prog/bin, installed beside prog/share.
  struct Copy {
    const char* path;
    char letter;
  };
  const Copy start{"maildig.scr", 'S'}, installed{"prog/share/maildig/maildig.scr", 'I'},
      beside{"prog/bin/maildig.scr", 'B'};
  struct Case {
    std::vector<Copy> copies;
    char painted;  // 0: none is found
  };
  const Case cases[] = {
      {{start, installed, beside}, 'S'},
      {{installed, beside}, 'I'},
      {{beside}, 'B'},
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("prog");
    std::filesystem::remove("maildig.scr");
    std::filesystem::create_directories("prog/bin");
    std::filesystem::create_directories("prog/share/maildig");
    for (const Copy& copy : c.copies) writeTestFile(copy.path, "HHHHHHH" + std::string(3840, copy.letter));
    headlessReset();
    setProgramDirectory((directory.path() + "/prog/bin").c_str());
    EXPECT_EQ(loadScreenFile(), c.painted != 0 ? STATUS_NONE : STATUS_NO_SCREEN_FILE) << c.copies.size();
    EXPECT_EQ(cellChar(23, 79), c.painted != 0 ? c.painted : ' ') << c.copies.size();
  }
  // A directory in the place of the installed copy counts as missing.
  std::filesystem::create_directories("prog/share/maildig/maildig.scr");
  writeTestFile("prog/bin/maildig.scr", "HHHHHHH" + std::string(3840, 'B'));
  EXPECT_EQ(loadScreenFile(), STATUS_NONE);
  EXPECT_EQ(cellChar(0, 0), 'B');
  setProgramDirectory("");
}

}  // namespace
