// Header fields and text lines of a message record.
#include "matchrecord.h"

#include "qwk/layout.h"

namespace {

// Digits with blanks around them.
int64_t numberField(const uint8_t* header, HeaderField from) {
  const std::string_view field(reinterpret_cast<const char*>(header + from.offset), static_cast<size_t>(from.width));
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return -1;
  int64_t number = 0;
  size_t at = first;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; at++) number = number * 10 + (field[at] - '0');
  // The first test catches a field that starts with a non-digit, the second anything but blanks
  // after the digits: " 12  " gives 12, while "12a" and "1 2" give -1.
  if (at == first || field.find_first_not_of(' ', at) != std::string_view::npos) return -1;
  return number;
}

}  // namespace

int64_t messageNumber(const uint8_t* header) { return numberField(header, HEADER_NUMBER); }

int64_t referenceNumber(const uint8_t* header) { return numberField(header, HEADER_REFERENCE); }

std::vector<std::string_view> textLines(const uint8_t* text) {
  std::string_view rest(reinterpret_cast<const char*>(text));
  // Without this cut, the padding in "one\xE3   " would count as a second line. A text of blanks
  // alone yields no lines.
  const size_t last = rest.find_last_not_of(' ');
  rest = rest.substr(0, last == std::string_view::npos ? 0 : last + 1);
  std::vector<std::string_view> lines;
  while (!rest.empty()) {
    const size_t end = rest.find(static_cast<char>(LINE_END));
    // Without a further line end, substr takes the whole rest as the last line. The views point
    // into text, which must outlive them.
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}
