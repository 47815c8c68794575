// The QWK header block, field by field, and the blank padding of the last text block.
#include "qwk/qwkmessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Copies text into the header's field, cut or blank-padded to its width.
void putField(char* header, HeaderField field, const std::string& text) {
  std::memcpy(header + field.offset, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(field.width)));
}

void putNumber(char* header, HeaderField field, long value, bool leftJustified) {
  char digits[32];  // room for any long, so nothing is ever cut before the copy
  std::snprintf(digits, sizeof digits, leftJustified ? "%-*ld" : "%*ld", field.width, value);
  std::memcpy(header + field.offset, digits, static_cast<size_t>(field.width));
}

void putWord(char* header, HeaderField field, uint16_t value) {
  header[field.offset] = static_cast<char>(value & 0xFF);
  header[field.offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace

void appendMessage(std::string& out, const MessageFields& fields, const std::string& text) {
  char header[BLOCK_SIZE];
  std::memset(header, ' ', sizeof header);  // status: public, unread; no password
  const int64_t textBlocks = textBlocksFor(text.size());
  putNumber(header, HEADER_NUMBER, fields.number, false);
  putField(header, HEADER_DATE, fields.date);
  putField(header, HEADER_TIME, fields.time);
  putField(header, HEADER_TO, fields.to);
  putField(header, HEADER_FROM, fields.from);
  putField(header, HEADER_SUBJECT, fields.subject);
  if (fields.reference > 0) putNumber(header, HEADER_REFERENCE, fields.reference, false);
  putNumber(header, HEADER_BLOCK_COUNT, static_cast<long>(textBlocks + 1), true);
  header[HEADER_ACTIVE.offset] = static_cast<char>(ACTIVE_MESSAGE);
  putWord(header, HEADER_CONFERENCE, fields.conference);
  putWord(header, HEADER_LOGICAL_NUMBER, fields.logicalNumber);
  out.append(header, sizeof header);
  out += text;
  out.append(static_cast<size_t>(textBlocks * BLOCK_SIZE) - text.size(), ' ');
}
