// The QWK header block, field by field, and the blank padding of the last text block.
#include "qwk/qwkmessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Copies text into the header at offset, cut or blank-padded to width.
void putField(char* header, int offset, int width, const std::string& text) {
  std::memcpy(header + offset, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(width)));
}

void putNumber(char* header, int offset, int width, long value, bool leftJustified) {
  char digits[32];  // room for any long, so nothing is ever cut before the copy
  std::snprintf(digits, sizeof digits, leftJustified ? "%-*ld" : "%*ld", width, value);
  std::memcpy(header + offset, digits, static_cast<size_t>(width));
}

}  // namespace

void appendMessage(std::string& out, const MessageFields& fields, const std::string& text) {
  char header[QWK_BLOCK];
  std::memset(header, ' ', sizeof header);
  const int64_t textBlocks = textBlocksFor(text.size());
  header[0] = ' ';                                        // status: public, unread
  putNumber(header, 1, 7, fields.number, false);          // message number, right-justified
  putField(header, 8, 8, fields.date);                    // MM-DD-YY
  putField(header, 16, 5, fields.time);                   // HH:MM
  putField(header, 21, 25, fields.to);
  putField(header, 46, 25, fields.from);
  putField(header, 71, 25, fields.subject);
  // Bytes 96-107, the password, stay blank.
  if (fields.reference > 0) putNumber(header, 108, 8, fields.reference, false);
  putNumber(header, 116, 6, static_cast<long>(textBlocks + 1), true);  // blocks, the header's included
  header[122] = '\xE1';                                   // active
  header[123] = static_cast<char>(fields.conference & 0xFF);
  header[124] = static_cast<char>(fields.conference >> 8);
  header[125] = static_cast<char>(fields.logicalNumber & 0xFF);
  header[126] = static_cast<char>(fields.logicalNumber >> 8);
  out.append(header, sizeof header);
  out += text;
  out.append(static_cast<size_t>(textBlocks * QWK_BLOCK) - text.size(), ' ');
}
