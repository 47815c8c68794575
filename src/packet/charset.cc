// UTF-8 in packets: HEADERS.DAT's marks, the rule that tells a UTF-8 text, and the conversion.
#include "packet/charset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/asciicase.h"
#include "base/cp437.h"
#include "packet/packet.h"
#include "qwk/cp437text.h"
#include "qwk/headerfields.h"
#include "qwk/kludges.h"

namespace {

constexpr size_t LONGEST_LINE = 4096;  // of HEADERS.DAT
constexpr int KLUDGE_LINES = 16;       // the first lines of a text, where kludges stand
// HeadersDat's marks, two bits each (CharsetMark's values fit them, NONE being 0).
constexpr uint64_t MARKS_PER_BYTE = 4;
static_assert(static_cast<int>(CharsetMark::NONE) == 0 && static_cast<int>(CharsetMark::OTHER) < 4);

bool isValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const Utf8Character d = decodeUtf8At(text, at);
    if (d.codepoint < 0) return false;
    at += d.length;
  }
  return true;
}

// ASCII look-alikes of characters that code page 437 lacks and that plain text is full of.
struct LookAlike {
  int32_t codepoint;
  const char* text;
};
constexpr LookAlike LOOK_ALIKES[] = {
    {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},   {0x201B, "'"},  {0x2032, "'"},  {0x02BC, "'"},
    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""}, {0x2033, "\""}, {0x2010, "-"},
    {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},  {0x2015, "-"},  {0x2212, "-"},
    {0x2026, "..."}, {0x2039, "<"},   {0x203A, ">"},   {0x00A9, "(c)"}, {0x00AE, "(R)"}, {0x2122, "TM"},
    {0x20AC, "EUR"}, {0x00D7, "x"},   {0x2002, " "},   {0x2003, " "},  {0x2009, " "},  {0x202F, " "},
    // Pi's byte is the line end of a message text.
    {0x03C0, "pi"},
    // Marks without a glyph of their own: the byte order mark and the zero-width characters.
    {0xFEFF, ""},    {0x200B, ""},    {0x200C, ""},    {0x200D, ""},   {0x2060, ""},
};

// Letters written as a base letter and a combining accent, as some systems send them, and the accented
// letter code page 437 has for them.
struct Accented {
  char base;
  int32_t accent;
  int32_t letter;
};
constexpr Accented ACCENTED[] = {
    {'a', 0x300, 0xE0}, {'e', 0x300, 0xE8}, {'i', 0x300, 0xEC}, {'o', 0x300, 0xF2}, {'u', 0x300, 0xF9},
    {'a', 0x301, 0xE1}, {'e', 0x301, 0xE9}, {'i', 0x301, 0xED}, {'o', 0x301, 0xF3}, {'u', 0x301, 0xFA},
    {'E', 0x301, 0xC9}, {'a', 0x302, 0xE2}, {'e', 0x302, 0xEA}, {'i', 0x302, 0xEE}, {'o', 0x302, 0xF4},
    {'u', 0x302, 0xFB}, {'n', 0x303, 0xF1}, {'N', 0x303, 0xD1}, {'a', 0x308, 0xE4}, {'e', 0x308, 0xEB},
    {'i', 0x308, 0xEF}, {'o', 0x308, 0xF6}, {'u', 0x308, 0xFC}, {'y', 0x308, 0xFF}, {'A', 0x308, 0xC4},
    {'O', 0x308, 0xD6}, {'U', 0x308, 0xDC}, {'a', 0x30A, 0xE5}, {'A', 0x30A, 0xC5}, {'c', 0x327, 0xE7},
    {'C', 0x327, 0xC7},
};

bool isCombiningAccent(int32_t codepoint) { return codepoint >= 0x300 && codepoint <= 0x36F; }

// In a text (`lines`), the glyphs whose bytes are the line end and the line feed are not written as
// those bytes, which would break the line or leave a line feed in the record.
void appendCharacter(std::string& out, int32_t codepoint, bool lines) {
  if (codepoint < 0x80) {
    out += static_cast<char>(codepoint);
    return;
  }
  if (isCombiningAccent(codepoint)) {
    for (const Accented& a : ACCENTED) {
      if (!out.empty() && out.back() == a.base && a.accent == codepoint) {
        out.back() = static_cast<char>(unicodeToCp437(static_cast<uint32_t>(a.letter)));
        return;
      }
    }
    return;  // an accent on a letter code page 437 lacks: the bare letter stays
  }
  const int byte = unicodeToCp437(static_cast<uint32_t>(codepoint));
  if (byte >= 0 && !(lines && (byte == LINE_END || byte == '\n'))) {
    out += static_cast<char>(byte);
    return;
  }
  for (const LookAlike& l : LOOK_ALIKES) {
    if (l.codepoint == codepoint) {
      out += l.text;
      return;
    }
  }
  out += STAND_IN;
}

std::string_view trimPadding(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool isUtf8Name(std::string_view charset) { return startsAsciiCaseless(charset, "UTF-8") || startsAsciiCaseless(charset, "UTF8"); }

// The length of the text's first line, up to its first 0xE3 or line feed: eight bytes a step, as
// every record of a packet searched where it lies passes through here.
size_t firstLineLength(std::string_view text) {
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const uint64_t feeds = word ^ (ONES * '\n'), ends = word ^ (ONES * 0xE3);
    if (((feeds - ONES) & ~feeds & HIGHS) | ((ends - ONES) & ~ends & HIGHS)) break;
  }
  while (at < text.size() && text[at] != '\n' && text[at] != '\xE3') at++;
  return at;
}

// A CHRS kludge among the first lines of a text, which end in 0xE3 or in line feeds (after a CR, in
// some packets).
CharsetMark kludgeMark(std::string_view text) {
  // Most texts hold no kludge at all, told by two passes of memchr.
  if (!mayHoldStartKludges(text)) return CharsetMark::NONE;
  for (int n = 0; n < KLUDGE_LINES && !text.empty(); n++) {
    const size_t end = firstLineLength(text);
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    Kludge kludge;
    if (readKludge(line, KLUDGE_AT_START, &kludge) && isKludge(kludge, "CHRS"))
      return isUtf8Name(kludge.value) ? CharsetMark::UTF8 : CharsetMark::OTHER;
  }
  return CharsetMark::NONE;
}

void convertField(uint8_t* header, HeaderField field) {
  std::string_view text = headerField(header, field);
  // A character the packet cut off at the end of the field is dropped.
  for (size_t back = 1; back <= 3 && back <= text.size(); back++) {
    if (decodeUtf8At(text, text.size() - back).codepoint == UTF8_CUT) {
      text.remove_suffix(back);
      break;
    }
  }
  if (!isValidUtf8(text)) return;
  putHeaderText(header, field, utf8ToCp437Text(text, false));
}

}  // namespace

void HeadersDat::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    line_.append(part.substr(0, LONGEST_LINE - std::min(LONGEST_LINE, line_.size())));
    if (end == std::string_view::npos) return;
    line(line_);
    line_.clear();
    bytes.remove_prefix(end + 1);
  }
}

void HeadersDat::finish() {
  if (!line_.empty()) line(line_);
  line_.clear();
  closeSection();
}

CharsetMark HeadersDat::markAt(uint64_t offset) const {
  const uint64_t block = offset / BLOCK_SIZE;
  if (offset % BLOCK_SIZE != 0 || block / MARKS_PER_BYTE >= marks_.size()) return CharsetMark::NONE;
  return static_cast<CharsetMark>(marks_[block / MARKS_PER_BYTE] >> (block % MARKS_PER_BYTE * 2) & 3);
}

void HeadersDat::closeSection() {
  const CharsetMark mark = utf8Key_ != CharsetMark::NONE ? utf8Key_ : chrsKey_;
  const uint64_t block = section_ / BLOCK_SIZE;
  if (inSection_ && mark != CharsetMark::NONE && section_ % BLOCK_SIZE == 0 && section_ < MAX_MESSAGES_SIZE) {
    if (block / MARKS_PER_BYTE >= marks_.size()) marks_.resize(block / MARKS_PER_BYTE + 1);
    uint8_t& cell = marks_[block / MARKS_PER_BYTE];
    const int shift = static_cast<int>(block % MARKS_PER_BYTE * 2);
    // The first section of an offset counts.
    if ((cell >> shift & 3) == 0) cell = static_cast<uint8_t>(cell | static_cast<int>(mark) << shift);
  }
  inSection_ = false;
  utf8Key_ = chrsKey_ = CharsetMark::NONE;
}

void HeadersDat::line(std::string_view text) {
  text = trimBlanks(text);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    closeSection();
    const std::string_view hex = trimBlanks(text.substr(1, text.size() - 2));
    uint64_t offset = 0;
    for (char c : hex) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0 || offset >> 60 != 0) return;
      offset = offset << 4 | static_cast<uint64_t>(digit);
    }
    inSection_ = !hex.empty();
    section_ = offset;
    return;
  }
  if (!inSection_) return;
  const size_t separator = text.find_first_of("=:");
  if (separator == std::string_view::npos) return;
  const std::string_view key = trimBlanks(text.substr(0, separator)), value = trimBlanks(text.substr(separator + 1));
  const auto is = sameAsciiCaseless;
  if (is(key, "Utf8")) {
    if (is(value, "true") || is(value, "yes") || is(value, "1")) utf8Key_ = CharsetMark::UTF8;
    if (is(value, "false") || is(value, "no") || is(value, "0")) utf8Key_ = CharsetMark::OTHER;
  } else if (is(key, "X-FTN-CHRS")) {
    chrsKey_ = isUtf8Name(value) ? CharsetMark::UTF8 : CharsetMark::OTHER;
  }
}

bool isUtf8Message(CharsetMark mark, std::string_view text) {
  if (mark == CharsetMark::NONE) mark = kludgeMark(text);
  if (mark != CharsetMark::NONE) return mark == CharsetMark::UTF8;
  text = trimPadding(text);
  return text.find('\n') != std::string_view::npos && isValidUtf8(text);
}

std::string utf8ToCp437Text(std::string_view utf8, bool lines) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const Utf8Character d = decodeUtf8At(utf8, at);
    const char byte = utf8[at];
    at += d.length;
    if (d.codepoint < 0) {
      out += lines && byte == '\xE3' ? '\xE3' : STAND_IN;
    } else if (lines && d.codepoint == '\r' && at < utf8.size() && utf8[at] == '\n') {
      continue;
    } else if (lines && d.codepoint == '\n') {
      out += static_cast<char>(LINE_END);
    } else {
      appendCharacter(out, d.codepoint, lines);
    }
  }
  return out;
}

void convertUtf8Record(std::string& record) {
  uint8_t* header = reinterpret_cast<uint8_t*>(record.data());
  for (const HeaderField field : {HEADER_TO, HEADER_FROM, HEADER_SUBJECT}) convertField(header, field);
  std::string text = utf8ToCp437Text(trimPadding(std::string_view(record).substr(BLOCK_SIZE)), true);
  const size_t blocks = (text.size() + BLOCK_SIZE - 1) / BLOCK_SIZE;
  text.resize(blocks * BLOCK_SIZE, ' ');
  setBlockCount(header, static_cast<int64_t>(blocks + 1));
  record.resize(BLOCK_SIZE);
  record += text;
}
