// Fuzzes the choice of a record's character set and its conversion from UTF-8 to the code page 437
// record the program reads, as the import makes them for each record of a packet.
//
// Input: a shape byte, then the record: its header block (filled up with blanks when shorter) and its
// text, filled up to whole blocks with NULs (shape bit 2) or blanks. Shape bits 0-1 are the mark of
// HEADERS.DAT: none, UTF-8, another set (3: none). A converted record must be whole blocks with the
// block count telling them, keep every header byte but the names and the count, still be a header
// when it was one, keep the lines of the text with no line feed left, and grow by look-alikes only.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzzfile.h"
#include "packet/charset.h"
#include "packet/messages.h"
#include "qwk/cp437text.h"
#include "qwk/headerfields.h"

namespace {

// The line ends of a UTF-8 text as the conversion reads them: line feeds (a CR before one belongs to
// it) and the 0xE3 bytes that are no part of a character.
size_t lineEnds(std::string_view text) {
  size_t n = 0;
  for (size_t at = 0; at < text.size();) {
    const Utf8Character d = decodeUtf8At(text, at);
    n += d.codepoint == '\n' || (d.codepoint < 0 && text[at] == '\xE3');
    at += d.length;
  }
  return n;
}

std::string_view withoutPadding(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

bool isNameOrCount(size_t at) {
  for (const HeaderField field : {HEADER_TO, HEADER_FROM, HEADER_SUBJECT, HEADER_BLOCK_COUNT}) {
    if (at >= static_cast<size_t>(field.offset) && at < static_cast<size_t>(field.offset + field.width)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t shape = data[0];
  const CharsetMark marks[] = {CharsetMark::NONE, CharsetMark::UTF8, CharsetMark::OTHER, CharsetMark::NONE};
  const CharsetMark mark = marks[shape & 3];
  std::string record(reinterpret_cast<const char*>(data + 1), size - 1);
  if (record.size() < BLOCK_SIZE) record.resize(BLOCK_SIZE, ' ');
  record.resize((record.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE, (shape & 4) ? '\0' : ' ');

  uint8_t* header = reinterpret_cast<uint8_t*>(record.data());
  normaliseNumbers(header);
  const bool wasHeader = isMessageHeader(header);
  const std::string before = record;
  const std::string_view text = std::string_view(before).substr(BLOCK_SIZE);
  if (!isUtf8Message(mark, text)) return 0;
  convertUtf8Record(record);

  FUZZ_CHECK(record.size() >= BLOCK_SIZE && record.size() % BLOCK_SIZE == 0);
  const uint32_t blocks = static_cast<uint32_t>(record.size() / BLOCK_SIZE);
  header = reinterpret_cast<uint8_t*>(record.data());
  // Both the import's reading of the count and the program's.
  FUZZ_CHECK(paddedBlockCount(header) == blocks);
  FUZZ_CHECK(readBlockCount(header) == static_cast<int32_t>(blocks));
  FUZZ_CHECK(!wasHeader || isMessageHeader(header));
  for (size_t at = 0; at < BLOCK_SIZE; at++) FUZZ_CHECK(isNameOrCount(at) || record[at] == before[at]);

  const std::string_view converted = std::string_view(record).substr(BLOCK_SIZE);
  FUZZ_CHECK(converted.find('\n') == std::string_view::npos);
  FUZZ_CHECK(static_cast<size_t>(std::count(converted.begin(), converted.end(), '\xE3')) == lineEnds(text));
  // The longest look-alike, "(c)" for the two bytes of U+00A9, grows a text by half.
  const size_t longest = withoutPadding(text).size() * 3 / 2;
  FUZZ_CHECK(converted.size() < longest + BLOCK_SIZE);
  return 0;
}
