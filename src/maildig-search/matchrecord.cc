// Header fields and text lines of a message record.
#include "matchrecord.h"

#include "qwk/layout.h"

namespace {

// Digits with blanks around them.
int64_t numberField(const uint8_t* header, HeaderField from) {
  // Only the padding around the digits is dropped: "12 3" still holds a blank and gives -1. An
  // empty field also gives -1, which keeps it apart from the number 0.
  const std::string_view digits = unpaddedField(header, from, FieldPadding::BLANKS);
  if (digits.empty()) return -1;
  int64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

int64_t messageNumber(const uint8_t* header) { return numberField(header, HEADER_NUMBER); }

int64_t referenceNumber(const uint8_t* header) { return numberField(header, HEADER_REFERENCE); }

std::vector<std::string_view> textLines(const uint8_t* text) {
  std::string_view rest(reinterpret_cast<const char*>(text));
  // A text of blanks alone yields no lines. If the last line has no line end, its own trailing
  // blanks are lost with the padding.
  const size_t last = rest.find_last_not_of(' ');
  rest = rest.substr(0, last == std::string_view::npos ? 0 : last + 1);
  std::vector<std::string_view> lines;
  while (!rest.empty()) {
    const size_t end = rest.find(static_cast<char>(LINE_END));
    // The views point into text and are valid only as long as it is. "a\xE3\xE3b" gives "a", ""
    // and "b"; a final line end adds no empty line.
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}
