// The conversion behind mkscreen: template characters to code page 437, colour letters to attributes.
#include "screenimage.h"

#include <array>
#include <cstdio>

#include "qwk/cp437text.h"
#include "base/cp437.h"

namespace {

// Splits at line feeds; the line feed that ends the last line does not start another one.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string codepointName(int32_t codepoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codepoint));
  return name;
}

bool fail(ParseError& error, int line, std::string message) {
  error.line = line;
  error.message = std::move(message);
  return false;
}

bool checkRowCount(size_t rows, int line, ParseError& error) {
  if (rows == IMAGE_ROWS) return true;
  return fail(error, line, std::to_string(rows) + " screen rows, " + std::to_string(IMAGE_ROWS) + " needed");
}

}  // namespace

bool parseScreenTemplate(const std::string& text, CellGrid& chars, ParseError& error) {
  const std::vector<std::string> lines = splitLines(text);
  if (!checkRowCount(lines.size(), 0, error)) return false;
  chars.clear();
  for (size_t row = 0; row < lines.size(); row++) {
    const int lineNumber = static_cast<int>(row) + 1;
    const std::string& line = lines[row];
    int column = 0;
    for (size_t pos = 0; pos < line.size(); column++) {
      const int32_t codepoint = decodeUtf8(line, pos);
      if (codepoint < 0)
        return fail(error, lineNumber, "column " + std::to_string(column + 1) + ": not valid UTF-8");
      const int character = unicodeToCp437(static_cast<uint32_t>(codepoint));
      if (character < 0)
        return fail(error, lineNumber,
                    "column " + std::to_string(column + 1) + ": " + codepointName(codepoint) +
                        " has no code page 437 character");
      if (column < IMAGE_COLUMNS) chars.push_back(static_cast<uint8_t>(character));
    }
    if (column != IMAGE_COLUMNS)
      return fail(error, lineNumber,
                  std::to_string(column) + " characters, " + std::to_string(IMAGE_COLUMNS) + " needed");
  }
  return true;
}

bool parseColourGrid(const std::string& text, CellGrid& attributes, ParseError& error) {
  const std::vector<std::string> lines = splitLines(text);
  std::array<int, 256> legend;
  legend.fill(-1);
  size_t row = 0;
  for (; row < lines.size() && !lines[row].empty(); row++) {
    const std::string& line = lines[row];
    if (line[0] == '#') continue;
    unsigned attribute = 0;
    int consumed = 0;
    if (line.size() < 4 || line[1] != ' ' || std::sscanf(line.c_str() + 2, "%2x%n", &attribute, &consumed) != 1 ||
        consumed != 2)
      return fail(error, static_cast<int>(row) + 1, "a legend line is a letter, a blank and two hex digits");
    legend[static_cast<uint8_t>(line[0])] = static_cast<int>(attribute);
  }
  const size_t firstGridLine = row + 1;
  const size_t gridRows = lines.size() > firstGridLine ? lines.size() - firstGridLine : 0;
  if (!checkRowCount(gridRows, 0, error)) return false;
  attributes.clear();
  for (row = firstGridLine; row < lines.size(); row++) {
    const int lineNumber = static_cast<int>(row) + 1;
    const std::string& line = lines[row];
    if (line.size() != IMAGE_COLUMNS)
      return fail(error, lineNumber,
                  std::to_string(line.size()) + " letters, " + std::to_string(IMAGE_COLUMNS) + " needed");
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
  // The header of a BASIC BSAVE image of colour text memory: segment B800, offset 0, 4000 bytes.
  std::vector<uint8_t> image = {0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F};
  for (size_t cell = 0; cell < chars.size(); cell++) {
    image.push_back(chars[cell]);
    image.push_back(attributes[cell]);
  }
  return image;
}
