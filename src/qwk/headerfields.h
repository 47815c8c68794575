// Reading and writing the fields of a QWK header block (qwk/layout.h): the readings every program
// shares, the two rules for the block count side by side, the structural test of a header, and the one
// writer of header fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qwk/layout.h"

// A field's bytes without the blanks and NULs that pad it at its end.
std::string_view headerField(const uint8_t* header, HeaderField field);

// What pads a field on both sides. The import takes NULs for padding, as some packet writers put them
// around the digits of the number fields; maildig-search's readings of the message and reference
// numbers take blanks only, so that a field with a NUL in it is no number to them.
enum class FieldPadding { BLANKS, BLANKS_AND_NULS };

// A field's bytes without the padding before and after them: the digits of a number field (message
// number, reference number, block count) that holds a number, else what stands between its padding.
std::string_view unpaddedField(const uint8_t* header, HeaderField field, FieldPadding padding);

// The conference number, low byte first.
uint16_t headerConference(const uint8_t* header);

// The block count is read by two rules, and they differ on purpose:
// - readBlockCount is the program's: the standard string-to-integer reading of the field, that is
//   blanks and tabs skipped, an optional sign, then the digits up to the first other byte, a NUL
//   included; no digits gives 0. The scan, the viewer and maildig-search find records by it. All six
//   bytes fit in 32 bits, so the count is taken as written. Inline, as the scan reads it for every record.
// - paddedBlockCount is the import's, for a header its structural test accepted (digits between blanks
//   or NULs): NULs before the digits count as padding, as some packet writers put them there, and no
//   sign or tab is taken. The import writes those NULs as blanks (normaliseNumbers) before it stores a
//   record, so that the program's rule then reads the same count.
inline int32_t readBlockCount(const uint8_t* header) {
  const uint8_t* p = header + HEADER_BLOCK_COUNT.offset;
  const uint8_t* end = p + HEADER_BLOCK_COUNT.width;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int32_t count = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) count = count * 10 + (*p - '0');
  return negative ? -count : count;
}
uint32_t paddedBlockCount(const uint8_t* header);

// Whether a block is a message header by its structure: a message number of digits within blanks or
// NULs, a date "NN-NN-NN" (or with slashes), a time "NN:NN" and a block count of at least 1 in digits
// within blanks or NULs (paddedBlockCount reads it). Banners ("Produced by ...") and text blocks fail it
// whatever their words. The import tells headers from banners and damage by it, and maildig-search
// guesses where records start in the middle of a file.
bool isMessageHeader(const uint8_t* block);

// The header fields a writer fills; text fields are cut or blank-padded to their widths.
struct MessageFields {
  int32_t number = 0;
  std::string date;  // "MM-DD-YY"
  std::string time;  // "HH:MM"
  std::string to;
  std::string from;
  std::string subject;
  int32_t reference = 0;  // number of the message replied to; 0 leaves the field blank
  uint16_t conference = 0;
  uint16_t logicalNumber = 0;
};

// Writes a whole header block of an active, public and unread message: the numbers right-justified,
// the block count as setBlockCount writes it, the password and the network tag blank.
void writeHeader(uint8_t* header, const MessageFields& fields, int64_t blockCount);

// Writes text into a field, cut to its width or padded with blanks.
void putHeaderText(uint8_t* header, HeaderField field, std::string_view text);

// Writes a block count as packets write it: left-justified and blank-padded.
void setBlockCount(uint8_t* header, int64_t count);

// Writes the NULs of the message number, and those before the digits of the block count, as blanks:
// the program reads a block count from its first digit on only after blanks, and other readers expect
// blanks in the number. A NUL tail of the block count is read as it stands and kept.
void normaliseNumbers(uint8_t* header);
