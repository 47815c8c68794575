// The shipped maildig.scr leaves the program's fields free, and mkscreen rejects broken templates.
#include "screenimage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads raw bytes; a formatted read would skip the blanks (0x20) that fill much of the screen. A
// file that can't be opened gives an empty vector, so tests check the size before they index.
std::vector<uint8_t> shippedImage() {
  std::ifstream in(MAILDIG_SCREEN_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint8_t charAt(const std::vector<uint8_t>& image, int row, int column) { return image[screenFileCell(row, column)]; }
uint8_t attributeAt(const std::vector<uint8_t>& image, int row, int column) {
  return image[screenFileCell(row, column) + 1];
}

// Both first and last are included, so columns 0 to 14 give 15 characters.
std::string rowText(const std::vector<uint8_t>& image, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; column++) text += static_cast<char>(charAt(image, row, column));
  return text;
}

// In code page 437 the line and corner characters run from 0xB3 to 0xDA; the shades just below and
// the solid blocks just above are left out.
bool isBoxDrawing(uint8_t character) { return character >= 0xB3 && character <= 0xDA; }

// Row and columns count from 0, and last is the final column inside the span.
struct Span {
  int row, first, last;
};

// The cells the program paints over: the eight form fields and the message text area.
std::vector<Span> programCells() {
  // These positions are typed out here, not taken from the layout header, so moving a field means
  // changing this list and the label spans in LabelsEveryFieldBesideIt.
  std::vector<Span> spans = {{0, 15, 77}, {2, 12, 36}, {2, 50, 74}, {3, 12, 36},
                             {3, 50, 57}, {3, 60, 64}, {4, 12, 36}, {4, 50, 74}};
  // The text area lies just inside the frame, which takes rows 5 and 22 and columns 0 and 79.
  for (int row = 6; row <= 21; row++) spans.push_back({row, 1, 78});
  return spans;
}

// 25 rows of 80 cells at two bytes each make 4000 bytes; the other 7 lie outside the cells.
TEST(ShippedScreen, HoldsHeaderAndAFullScreenImage) {
  EXPECT_EQ(shippedImage().size(), 4007u);
}

TEST(ShippedScreen, LeavesTheProgramsCellsBlank) {
  const std::vector<uint8_t> image = shippedImage();
  // ASSERT stops the test here on a short file, before charAt could read past the end of the
  // vector.
  ASSERT_EQ(image.size(), size_t{SCREEN_FILE_SIZE});
  for (const Span& span : programCells())
    for (int column = span.first; column <= span.last; column++)
      EXPECT_EQ(charAt(image, span.row, column), ' ') << "row " << span.row << ", column " << column;
}

TEST(ShippedScreen, LabelsEveryFieldBesideIt) {
  const std::vector<uint8_t> image = shippedImage();
  ASSERT_EQ(image.size(), size_t{SCREEN_FILE_SIZE});
  // Each span is the gap in front of a field, ending one column before it: Subject's field starts
  // at column 12, so its label is sought in columns 0 to 11. Date and Time share one gap, since
  // their two fields stand side by side after it.
  const struct {
    Span span;
    const char* label;
  } labels[] = {
      {{0, 0, 14}, "Search"}, {{2, 0, 11}, "Board"}, {{2, 37, 49}, "Conference"}, {{3, 0, 11}, "Subject"},
      {{3, 37, 49}, "Date"},  {{3, 37, 49}, "Time"}, {{4, 0, 11}, "From"},        {{4, 37, 49}, "To"},
  };
  for (const auto& [span, label] : labels)
    EXPECT_NE(rowText(image, span.row, span.first, span.last).find(label), std::string::npos) << label;
}

TEST(ShippedScreen, FramesTheTextAreaAndNamesTheMainKeys) {
  const std::vector<uint8_t> image = shippedImage();
  ASSERT_EQ(image.size(), size_t{SCREEN_FILE_SIZE});
  // Rows 5 and 22 are the top and bottom edges, so the corners are checked along with the sides.
  for (int row = 5; row <= 22; row++) {
    EXPECT_TRUE(isBoxDrawing(charAt(image, row, 0))) << "row " << row;
    EXPECT_TRUE(isBoxDrawing(charAt(image, row, 79))) << "row " << row;
  }
  std::string keyRows = rowText(image, 1, 0, 79) + rowText(image, 5, 0, 79) + rowText(image, 22, 0, 79);
  // The blank after "F1" matters: without it "F10" alone would satisfy the search.
  for (const char* key : {"F1 ", "F10 ", "Tab ", "Esc ", "PgDn", "Ctrl-PgDn"})
    EXPECT_NE(keyRows.find(key), std::string::npos) << key;
}

TEST(ShippedScreen, KeepsTheStatusRowAndTheLastRowPlainBlack) {
  const std::vector<uint8_t> image = shippedImage();
  ASSERT_EQ(image.size(), size_t{SCREEN_FILE_SIZE});
  for (int row = 23; row <= 24; row++)
    for (int column = 0; column < SCREEN_COLUMNS; column++) {
      EXPECT_EQ(charAt(image, row, column), ' ');
      // The upper four bits of an attribute hold the background, so 0x07 passes and 0x4E, with 4
      // there, would fail. The text colour may be anything.
      EXPECT_EQ(attributeAt(image, row, column) >> 4, 0) << "row " << row << ", column " << column;
    }
}

// Each row ends in a line feed, the last one too, because withLine looks for the feed that closes
// the line it replaces.
std::string blankTemplate() {
  std::string text;
  for (int row = 0; row < SCREEN_ROWS; row++) text += std::string(SCREEN_COLUMNS, ' ') + "\n";
  return text;
}

std::string plainColours() {
  std::string text = "# test\nk 07\nx 4E\n\n";
  for (int row = 0; row < SCREEN_ROWS; row++) text += std::string(SCREEN_COLUMNS, 'k') + "\n";
  return text;
}

// Replaces line number `line` (1-based) of text.
std::string withLine(const std::string& text, int line, const std::string& replacement) {
  size_t start = 0;
  for (int i = 1; i < line; i++) start = text.find('\n', start) + 1;
  return text.substr(0, start) + replacement + text.substr(text.find('\n', start));
}

TEST(ScreenImage, PlacesEachCellsCharacterAndAttribute) {
  const std::string text = withLine(blankTemplate(), 7, "\u2551\u2591" + std::string(77, ' ') + "\u00e9");
  const std::string colours = withLine(plainColours(), 5 + 6, "x" + std::string(79, 'k'));
  CellGrid chars, attributes;
  ParseError error;
  ASSERT_TRUE(parseScreenTemplate(text, chars, error)) << error.message;
  ASSERT_TRUE(parseColourGrid(colours, attributes, error)) << error.message;
  const std::vector<uint8_t> image = screenImage(chars, attributes);
  ASSERT_EQ(image.size(), size_t{SCREEN_FILE_SIZE});
  EXPECT_EQ(charAt(image, 6, 0), 0xBA);
  EXPECT_EQ(attributeAt(image, 6, 0), 0x4E);
  EXPECT_EQ(charAt(image, 6, 1), 0xB0);
  EXPECT_EQ(attributeAt(image, 6, 1), 0x07);
  EXPECT_EQ(charAt(image, 6, 79), 0x82);
  // The last cell of the screen shows that the row with multibyte characters did not shift the
  // rows after it.
  EXPECT_EQ(charAt(image, 24, 79), ' ');
}

TEST(ScreenImage, RejectsBrokenTemplates) {
  const struct {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {withLine(blankTemplate(), 3, std::string(79, ' ')), 3, "79 characters, 80 needed"},
      {withLine(blankTemplate(), 4, std::string(80, ' ') + "\u2500"), 4, "81 characters, 80 needed"},
      {withLine(blankTemplate(), 5, "\u20ac" + std::string(79, ' ')), 5, "column 1: U+20AC has no code page 437"},
      {withLine(blankTemplate(), 6, std::string(9, ' ') + "\t" + std::string(70, ' ')), 6,
       "column 10: U+0009 has no code page 437"},
      {withLine(blankTemplate(), 2, "\xC3" + std::string(79, ' ')), 2, "column 1: not valid UTF-8"},
      {blankTemplate().substr(SCREEN_COLUMNS + 1), 0, "24 screen rows, 25 needed"},
  };
  for (const auto& c : cases) {
    CellGrid chars;
    // A fresh error for each case keeps an earlier message from satisfying a later check.
    ParseError error;
    EXPECT_FALSE(parseScreenTemplate(c.text, chars, error)) << c.message;
    EXPECT_EQ(error.line, c.line) << c.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
}

TEST(ScreenImage, RejectsBrokenColourGrids) {
  const struct {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {withLine(plainColours(), 7, "k" + std::string(79, 'q')), 7, "column 2: letter 'q' is not in the legend"},
      {withLine(plainColours(), 8, std::string(81, 'k')), 8, "81 letters, 80 needed"},
      {withLine(plainColours(), 2, "k 7"), 2, "a legend line is a letter, a blank and two hex digits"},
      {plainColours() + std::string(80, 'k') + "\n", 0, "26 screen rows, 25 needed"},
  };
  for (const auto& c : cases) {
    CellGrid attributes;
    ParseError error;
    EXPECT_FALSE(parseColourGrid(c.text, attributes, error)) << c.message;
    EXPECT_EQ(error.line, c.line) << c.message;
    // A search, not a comparison, so the table may hold just part of a message.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
}

}  // namespace
