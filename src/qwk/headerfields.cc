// The readings and the writer of header fields.
#include "qwk/headerfields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Reads, tests and writes the fields of a header block in place, each found by the offset and
// width of its HeaderField. The readers return views into the caller's block or numbers worked out
// from it, and isMessageHeader combines them into the structural test. Writing goes the other way:
// writeHeader blanks the block and then fills it through the small put functions.
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isFill(uint8_t c) { return c == ' ' || c == 0; }

// Blanks or NULs, then at least one digit, then only blanks or NULs: the shape of the number fields.
bool isPaddedNumber(const uint8_t* header, HeaderField number) {
  const std::string_view digits = unpaddedField(header, number, FieldPadding::BLANKS_AND_NULS);
  // The test for emptiness is needed because all_of is true of an empty range. "1 2" is refused,
  // since only the outer padding has been removed.
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return isDigit(static_cast<uint8_t>(c)); });
}

// Checks the shape alone: "99-99-99" passes, and so does "01-02/94", as each separator is tested
// by itself.
bool isDate(const uint8_t* p) {
  const auto separator = [](uint8_t c) { return c == '-' || c == '/'; };
  return isDigit(p[0]) && isDigit(p[1]) && separator(p[2]) && isDigit(p[3]) && isDigit(p[4]) &&
         separator(p[5]) && isDigit(p[6]) && isDigit(p[7]);
}

bool isTime(const uint8_t* p) {
  return isDigit(p[0]) && isDigit(p[1]) && p[2] == ':' && isDigit(p[3]) && isDigit(p[4]);
}

void putNumber(uint8_t* header, HeaderField field, long long value, bool leftJustified) {
  char digits[32];  // room for any long long, so nothing is ever cut before the copy
  // The width is a minimum, so at least field.width characters are there to copy and the
  // terminating NUL stays out of the header. A block count of 3 becomes "3" and five blanks.
  std::snprintf(digits, sizeof digits, leftJustified ? "%-*lld" : "%*lld", field.width, value);
  std::memcpy(header + field.offset, digits, static_cast<size_t>(field.width));
}

void putWord(uint8_t* header, HeaderField field, uint16_t value) {
  header[field.offset] = static_cast<uint8_t>(value & 0xFF);
  header[field.offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Only the end is trimmed; blanks in front or inside stay. The view points into the header and
// lasts no longer than its bytes.
std::string_view headerField(const uint8_t* header, HeaderField field) {
  const uint8_t* bytes = header + field.offset;
  int width = field.width;
  while (width > 0 && isFill(bytes[width - 1])) width--;
  return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(width)};
}

std::string_view unpaddedField(const uint8_t* header, HeaderField field, FieldPadding padding) {
  std::string_view text(reinterpret_cast<const char*>(header + field.offset), static_cast<size_t>(field.width));
  const auto padded = [padding](char c) { return c == ' ' || (padding == FieldPadding::BLANKS_AND_NULS && c == 0); };
  while (!text.empty() && padded(text.front())) text.remove_prefix(1);
  while (!text.empty() && padded(text.back())) text.remove_suffix(1);
  return text;
}

uint16_t headerConference(const uint8_t* header) {
  // The high byte is widened to int before the shift, so no bits are lost: bytes 0x2C 0x01 give
  // 300.
  return static_cast<uint16_t>(header[HEADER_CONFERENCE.offset] | header[HEADER_CONFERENCE.offset + 1] << 8);
}

uint32_t paddedBlockCount(const uint8_t* header) {
  uint32_t count = 0;
  // A field of nothing but padding gives 0, and six digits, at most 999999, cannot overflow the
  // count.
  for (const char c : unpaddedField(header, HEADER_BLOCK_COUNT, FieldPadding::BLANKS_AND_NULS)) {
    if (!isDigit(static_cast<uint8_t>(c))) break;
    count = count * 10 + static_cast<uint32_t>(c - '0');
  }
  return count;
}

// The last condition refuses a count such as "000000", which has the right shape but would leave
// no block even for the header.
bool isMessageHeader(const uint8_t* block) {
  return isPaddedNumber(block, HEADER_NUMBER) && isDate(block + HEADER_DATE.offset) &&
         isTime(block + HEADER_TIME.offset) && isPaddedNumber(block, HEADER_BLOCK_COUNT) &&
         paddedBlockCount(block) >= 1;
}

void writeHeader(uint8_t* header, const MessageFields& fields, int64_t blockCount) {
  // Must come first: the later writes cover only their own fields, and a reference of 0 or less
  // relies on the blanks left here.
  std::memset(header, ' ', BLOCK_SIZE);
  putNumber(header, HEADER_NUMBER, fields.number, false);
  putHeaderText(header, HEADER_DATE, fields.date);
  putHeaderText(header, HEADER_TIME, fields.time);
  putHeaderText(header, HEADER_TO, fields.to);
  putHeaderText(header, HEADER_FROM, fields.from);
  putHeaderText(header, HEADER_SUBJECT, fields.subject);
  if (fields.reference > 0) putNumber(header, HEADER_REFERENCE, fields.reference, false);
  setBlockCount(header, blockCount);
  header[HEADER_ACTIVE.offset] = ACTIVE_MESSAGE;
  putWord(header, HEADER_CONFERENCE, fields.conference);
  putWord(header, HEADER_LOGICAL_NUMBER, fields.logicalNumber);
}

void putHeaderText(uint8_t* header, HeaderField field, std::string_view text) {
  const size_t width = static_cast<size_t>(field.width);
  const size_t length = std::min(text.size(), width);
  std::memcpy(header + field.offset, text.data(), length);
  // Clears the rest of the field, so nothing of a longer earlier text remains.
  std::memset(header + field.offset + length, ' ', width - length);
}

void setBlockCount(uint8_t* header, int64_t count) { putNumber(header, HEADER_BLOCK_COUNT, count, true); }

void normaliseNumbers(uint8_t* header) {
  uint8_t* number = header + HEADER_NUMBER.offset;
  std::replace(number, number + HEADER_NUMBER.width, uint8_t{0}, uint8_t{' '});
  uint8_t* count = header + HEADER_BLOCK_COUNT.offset;
  // Stops at the first digit. Two NULs, "3" and three NULs become two blanks, "3" and three NULs,
  // which both rules read as 3; with the leading NULs left, readBlockCount would give 0.
  for (uint8_t* p = count; p < count + HEADER_BLOCK_COUNT.width && !isDigit(*p); p++) {
    if (*p == 0) *p = ' ';
  }
}
