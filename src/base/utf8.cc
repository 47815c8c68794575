// The UTF-8 reader.
#include "base/utf8.h"

Utf8Character decodeUtf8At(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  // The range of the second byte: narrower after the leads whose longest forms would be overlong, a
  // surrogate or past U+10FFFF (a longer form than the character needs would let a NUL or a slash pass
  // as something else).
  uint8_t low = 0x80, high = 0xBF;
  int32_t codepoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codepoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codepoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codepoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {UTF8_INVALID, 1};
  }
  for (size_t i = 1; i < length; i++) {
    if (at + i >= text.size()) return {UTF8_CUT, text.size() - at};
    const uint8_t next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {UTF8_INVALID, 1};
    codepoint = codepoint << 6 | (next & 0x3F);
  }
  return {codepoint, length};
}

int32_t decodeUtf8(std::string_view text, size_t& pos) {
  const Utf8Character c = decodeUtf8At(text, pos);
  if (c.codepoint < 0) {
    pos++;
    return -1;
  }
  pos += c.length;
  return c.codepoint;
}
