// The conversion behind mkscreen: template characters to code page 437, colour letters to attributes.
#include "screenimage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include "base/cp437.h"
#include "base/utf8.h"

namespace {

// Splits at line feeds; the line feed that ends the last line does not start another one.
std::vector<std::string> splitLines(const std::string& text) {
  // "a\n\nb" gives "a", "" and "b"; empty text gives no lines at all. A carriage return stays in
  // its line, so a separator line ending in CR LF does not count as empty in parseColourGrid.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // After a last line without a line feed this is one past text.size(), which ends the loop.
    start = end + 1;
  }
  return lines;
}

// Pads to at least four hex digits: 9 becomes U+0009. Even eight digits fit the buffer with the
// "U+" and the NUL.
std::string codepointName(int32_t codepoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codepoint));
  return name;
}

// Always returns false, so a parser can record the error and leave in one return statement.
bool fail(ParseError& error, int line, std::string message) {
  error.line = line;
  error.message = std::move(message);
  return false;
}

bool checkRowCount(size_t rows, int line, ParseError& error) {
  if (rows == SCREEN_ROWS) return true;
  return fail(error, line, std::to_string(rows) + " screen rows, " + std::to_string(SCREEN_ROWS) + " needed");
}

}  // namespace

// The row count is checked before chars is cleared, so a wrong count leaves the old contents in
// place. A later error leaves the cells stored so far; use chars only after true.
bool parseScreenTemplate(const std::string& text, CellGrid& chars, ParseError& error) {
  const std::vector<std::string> lines = splitLines(text);
  if (!checkRowCount(lines.size(), 0, error)) return false;
  chars.clear();
  for (size_t row = 0; row < lines.size(); row++) {
    const int lineNumber = static_cast<int>(row) + 1;
    const std::string& line = lines[row];
    int column = 0;
    // decodeUtf8 moves pos past the character it reads, while column counts characters. A row of
    // 80 characters may therefore be longer than 80 bytes.
    for (size_t pos = 0; pos < line.size(); column++) {
      const int32_t codepoint = decodeUtf8(line, pos);
      if (codepoint < 0)
        return fail(error, lineNumber, "column " + std::to_string(column + 1) + ": not valid UTF-8");
      const int character = unicodeToCp437(static_cast<uint32_t>(codepoint));
      if (character < 0)
        return fail(error, lineNumber,
                    "column " + std::to_string(column + 1) + ": " + codepointName(codepoint) +
                        " has no code page 437 character");
      // Characters past the last column are still decoded and counted, but not stored, so the
      // error can give the row's real length, such as 81.
      if (column < SCREEN_COLUMNS) chars.push_back(static_cast<uint8_t>(character));
    }
    if (column != SCREEN_COLUMNS)
      return fail(error, lineNumber,
                  std::to_string(column) + " characters, " + std::to_string(SCREEN_COLUMNS) + " needed");
  }
  return true;
}

bool parseColourGrid(const std::string& text, CellGrid& attributes, ParseError& error) {
  const std::vector<std::string> lines = splitLines(text);
  std::array<int, 256> legend;
  // -1 marks a letter without a legend line. The table holds int because each byte value from 0 to
  // 255 is a possible attribute.
  legend.fill(-1);
  size_t row = 0;
  for (; row < lines.size() && !lines[row].empty(); row++) {
    const std::string& line = lines[row];
    // A comment line still advances row, which keeps the reported line numbers right. It also
    // means '#' can't be defined as a legend letter.
    if (line[0] == '#') continue;
    unsigned attribute = 0;
    int consumed = 0;
    // The length test comes first and keeps the later reads inside the line. %n stores how much
    // was read: 2 for "07", but 1 for "7 x", which is refused. Whatever follows the digits is
    // ignored.
    if (line.size() < 4 || line[1] != ' ' || std::sscanf(line.c_str() + 2, "%2x%n", &attribute, &consumed) != 1 ||
        consumed != 2)
      return fail(error, static_cast<int>(row) + 1, "a legend line is a letter, a blank and two hex digits");
    // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed. A
    // second line for the same letter replaces the first.
    legend[static_cast<uint8_t>(line[0])] = static_cast<int>(attribute);
  }
  // row now stands on the empty separator line, or at lines.size() if there is none. In that
  // second case firstGridLine lies past the end, and a plain subtraction would wrap round to a
  // huge count.
  const size_t firstGridLine = row + 1;
  const size_t gridRows = lines.size() > firstGridLine ? lines.size() - firstGridLine : 0;
  if (!checkRowCount(gridRows, 0, error)) return false;
  attributes.clear();
  for (row = firstGridLine; row < lines.size(); row++) {
    const int lineNumber = static_cast<int>(row) + 1;
    const std::string& line = lines[row];
    // This counts bytes, not characters as the template parser does, so each legend letter has to
    // be a single byte.
    if (line.size() != SCREEN_COLUMNS)
      return fail(error, lineNumber,
                  std::to_string(line.size()) + " letters, " + std::to_string(SCREEN_COLUMNS) + " needed");
    for (size_t column = 0; column < line.size(); column++) {
      const int attribute = legend[static_cast<uint8_t>(line[column])];
      if (attribute < 0)
        return fail(error, lineNumber,
                    "column " + std::to_string(column + 1) + ": letter '" + line[column] + "' is not in the legend");
      attributes.push_back(static_cast<uint8_t>(attribute));
    }
  }
  return true;
}

std::vector<uint8_t> screenImage(const CellGrid& chars, const CellGrid& attributes) {
  std::vector<uint8_t> image(SCREEN_FILE_SIZE);
  std::copy(std::begin(SCREEN_FILE_HEADER), std::end(SCREEN_FILE_HEADER), image.begin());
  for (int row = 0; row < SCREEN_ROWS; row++) {
    for (int column = 0; column < SCREEN_COLUMNS; column++) {
      // Cells are numbered row after row: row 6, column 1 is cell 6 * 80 + 1 = 481 in both grids.
      const size_t cell = static_cast<size_t>(row * SCREEN_COLUMNS + column);
      image[screenFileCell(row, column)] = chars[cell];
      // The attribute goes in the byte right after its character, the order of text mode video
      // memory.
      image[screenFileCell(row, column) + 1] = attributes[cell];
    }
  }
  return image;
}
