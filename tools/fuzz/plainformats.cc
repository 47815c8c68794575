// UTF-8, glyphs and days, read plainly; the calendar is the standard library's.
#include "plainformats.h"

#include <chrono>

#include "base/cp437.h"

// Converts between bytes, code points and UTF-8 and reads days, without shared state. plainUtf8At
// decodes one character and needs at below text.size(); it gives a bad byte length 1, and
// plainIsUtf8 steps by the lengths it returns until one is bad. plainGlyphs goes the other way,
// sending each byte through cp437ToUnicode and then plainUtf8Of. plainDate picks the layout by
// length and hyphens and leaves the calendar to std::chrono.
PlainCharacter plainUtf8At(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  // The lead's top bits give the length: 0xC3 >> 5 is 6, so 2 bytes. A continuation byte, or a
  // lead from 0xF8 up, gets 0 and is refused below.
  const size_t length = lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
  uint32_t codepoint = lead & (0xFF >> (length + 1));
  bool valid = length > 0 && at + length <= text.size();
  for (size_t k = 1; valid && k < length; k++) {
    const auto next = static_cast<uint8_t>(text[at + k]);
    valid = next >> 6 == 2;
    codepoint = codepoint << 6 | (next & 0x3F);
  }
  // Indexed by length, this refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two
  // bytes must reach.
  static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  valid = valid && codepoint >= SMALLEST[length] && codepoint <= 0x10FFFF && (codepoint < 0xD800 || codepoint > 0xDFFF);
  if (!valid) return {-1, 1};
  return {static_cast<int32_t>(codepoint), length};
}

bool plainIsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const PlainCharacter c = plainUtf8At(text, at);
    if (c.codepoint < 0) return false;
    at += c.length;
  }
  return true;
}

std::string plainUtf8Of(uint32_t codepoint) {
  std::string out;
  if (codepoint < 0x80) {
    out += static_cast<char>(codepoint);
  } else if (codepoint < 0x800) {
    // 0xE9 becomes C3 A9: its upper bits 3 join 0xC0, its low six bits 0x29 join 0x80.
    out += static_cast<char>(0xC0 | codepoint >> 6);
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  } else if (codepoint < 0x10000) {
    out += static_cast<char>(0xE0 | codepoint >> 12);
    out += static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codepoint >> 18);
    out += static_cast<char>(0x80 | (codepoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  }
  return out;
}

std::string plainGlyphs(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) out += plainUtf8Of(cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

int32_t plainDate(std::string_view text) {
  const auto number = [&](size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; i++) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  int year, month, day;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    year = number(0, 4), month = number(5, 2), day = number(8, 2);
  } else if (text.size() == 8 && text[2] == '-' && text[5] == '-') {
    month = number(0, 2), day = number(3, 2), year = number(6, 2);
    // The -1 of a non-digit must stay negative here: adding 2000 would turn it into the year 1999.
    // 80 becomes 1980 and 79 becomes 2079.
    if (year >= 0) year += year >= 80 ? 1900 : 2000;
  } else {
    return 0;
  }
  // Negative values are refused before the casts to unsigned; month 0 or day 0 passes here and
  // fails date.ok().
  if (year < 1 || month < 0 || day < 0) return 0;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  return date.ok() ? year * 10000 + month * 100 + day : 0;
}
