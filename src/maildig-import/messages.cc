// The structural test of a header block and the scan of a file of records.
#include "messages.h"

namespace {

// Cuts a buffer of blocks into message records and builds the key by which two records count as
// the same message. scanMessages tests the block it stands on with isMessageHeader, then jumps by
// the header's own block count, so the text of a whole record is not tested as a header. What fits
// no record is either padding, passed over silently, or an entry in the damage list. The header
// functions read at fixed offsets without a length check, so their callers must hand them a full
// block.
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// blanks, then at least one digit, then only `tail` bytes: the shape of the number and count fields.
bool isJustifiedNumber(const uint8_t* field, int length, bool nulTail) {
  int i = 0;
  while (i < length && field[i] == ' ') i++;
  const int digits = i;
  while (i < length && isDigit(field[i])) i++;
  // A field of blanks alone has no digit and is refused.
  if (i == digits) return false;
  // Only filler may follow the digits: "12 3" fails at the 3.
  for (; i < length; i++) {
    if (field[i] != ' ' && !(nulTail && field[i] == 0)) return false;
  }
  return true;
}

bool isDate(const uint8_t* p) {
  const auto separator = [](uint8_t c) { return c == '-' || c == '/'; };
  return isDigit(p[0]) && isDigit(p[1]) && separator(p[2]) && isDigit(p[3]) && isDigit(p[4]) &&
         separator(p[5]) && isDigit(p[6]) && isDigit(p[7]);
}

bool isTime(const uint8_t* p) {
  return isDigit(p[0]) && isDigit(p[1]) && p[2] == ':' && isDigit(p[3]) && isDigit(p[4]);
}

// Blocks that only fill space: blanks, NULs and end-of-file marks.
bool isPadding(const uint8_t* block, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (block[i] != ' ' && block[i] != 0 && block[i] != 0x1A) return false;
  }
  return true;
}

void appendField(std::string& key, const uint8_t* field, int length, bool trimFront) {
  int begin = 0, end = length;
  if (trimFront) {
    while (begin < end && field[begin] == ' ') begin++;
  }
  while (end > begin && (field[end - 1] == ' ' || field[end - 1] == 0)) end--;
  // The length byte keeps neighbouring fields apart: "AB" then "C" gives 2AB1C, while "A" then
  // "BC" gives 1A2BC. Without it both would read ABC.
  key.push_back(static_cast<char>(end - begin));
  key.append(reinterpret_cast<const char*>(field + begin), end - begin);
}

}  // namespace

uint32_t headerBlockCount(const uint8_t* header) {
  uint32_t count = 0;
  const uint8_t* p = header + HEADER_BLOCK_COUNT;
  const uint8_t* end = p + BLOCK_COUNT_LENGTH;
  while (p < end && *p == ' ') p++;
  for (; p < end && isDigit(*p); p++) count = count * 10 + (*p - '0');
  return count;
}

// A block count of 0 must be refused here: scanMessages advances by the count, and would stand on
// the same block forever.
bool isMessageHeader(const uint8_t* block) {
  return isJustifiedNumber(block + HEADER_NUMBER, NUMBER_LENGTH, false) && isDate(block + HEADER_DATE) &&
         isTime(block + HEADER_TIME) && isJustifiedNumber(block + HEADER_BLOCK_COUNT, BLOCK_COUNT_LENGTH, true) &&
         headerBlockCount(block) >= 1;
}

uint16_t headerConference(const uint8_t* header) {
  // Low byte first: 0x2C then 0x01 gives 0x012C, conference 300.
  return static_cast<uint16_t>(header[HEADER_CONFERENCE] | header[HEADER_CONFERENCE + 1] << 8);
}

std::string messageKey(const uint8_t* header) {
  std::string key;
  appendField(key, header + HEADER_NUMBER, NUMBER_LENGTH, true);
  appendField(key, header + HEADER_DATE, DATE_LENGTH, false);
  appendField(key, header + HEADER_TIME, TIME_LENGTH, false);
  appendField(key, header + HEADER_FROM, NAME_LENGTH, false);
  appendField(key, header + HEADER_TO, NAME_LENGTH, false);
  appendField(key, header + HEADER_SUBJECT, NAME_LENGTH, false);
  return key;
}

MessageScan scanMessages(std::span<const uint8_t> data, bool withBanner) {
  MessageScan scan;
  const size_t size = data.size();
  size_t at = 0;
  if (withBanner && size >= BLOCK_SIZE && !isMessageHeader(data.data())) at = BLOCK_SIZE;

  // A damaged part stays open, as the last entry of the list, until the next header, where it ends.
  bool open = false;
  const auto closeDamage = [&](size_t end) {
    if (open) scan.damage.back().length = end - scan.damage.back().offset;
    open = false;
  };
  const auto openDamage = [&](DamageKind kind) {
    scan.damage.push_back({kind, at, 0});
    open = true;
  };

  // A record is taken only when it fits in size - at, so at never passes size and this unsigned
  // subtraction cannot wrap.
  while (size - at >= BLOCK_SIZE) {
    const uint8_t* block = data.data() + at;
    if (isMessageHeader(block)) {
      closeDamage(at);
      const size_t length = static_cast<size_t>(headerBlockCount(block)) * BLOCK_SIZE;
      if (length > size - at) {
        openDamage(DamageKind::RUNS_PAST_END);
        // Steps over the header block alone, not its claimed length. If it claims 5 blocks where 3
        // are left and the next block is a header, the damage ends after 1 block and that record
        // is still found.
        at += BLOCK_SIZE;
        continue;
      }
      scan.records.push_back({at, length, headerConference(block)});
      at += length;
      continue;
    }
    // Padding does not close an open damage; only a header or the end of the data does.
    if (!open && !isPadding(block, BLOCK_SIZE)) openDamage(DamageKind::NOT_A_RECORD);
    at += BLOCK_SIZE;
  }
  // An open damage takes in the last partial block too, so those bytes are not listed a second
  // time as trailing.
  if (open) {
    closeDamage(size);
  } else if (at < size && !isPadding(data.data() + at, size - at)) {
    scan.damage.push_back({DamageKind::TRAILING_BYTES, at, size - at});
  }
  return scan;
}
