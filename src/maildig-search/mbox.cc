// Writing mbox messages. QWK names senders and addressees without an address: each gets one of its own
// under the reserved top-level domain .invalid, from its name and the board's directory, so that mail
// clients see well-formed addresses that can never reach anybody.
#include "mbox.h"

#include <cstdio>

#include "dates.h"
#include "qwk/cp437text.h"
#include "qwk/headerfields.h"

namespace {

const char* const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ASCII letters and digits of a name, every other run of bytes as one separator; `fallback` when none.
std::string addressPart(std::string_view cp437, char separator, bool lower, const char* fallback) {
  std::string out;
  for (const char c : cp437) {
    if (isAlphanumeric(c)) {
      out += lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    } else if (!out.empty() && out.back() != separator) {
      out += separator;
    }
  }
  while (!out.empty() && out.back() == separator) out.pop_back();
  return out.empty() ? fallback : out;
}

bool plainAscii(std::string_view text) {
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  // Written as it stands, "=?" would be read as the start of an encoded word.
  return text.find("=?") == std::string_view::npos;
}

void appendBase64(std::string& out, std::string_view bytes) {
  static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 3; k++) group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
    for (size_t k = 0; k < 4; k++) out += k <= n ? DIGITS[group >> (18 - 6 * k) & 63] : '=';
  }
}

// Mailbox of a header name: "NAME" <local@domain>.
void appendMailbox(std::string& out, std::string_view name, const std::string& domain) {
  std::string utf8;
  appendUtf8(utf8, name);
  if (plainAscii(utf8)) {
    out += '"';
    for (const char c : utf8) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  } else {
    appendHeaderValue(out, utf8);
  }
  out += " <" + addressPart(name, '_', false, "unknown") + '@' + domain + '>';
}

}  // namespace

void appendHeaderValue(std::string& out, std::string_view utf8) {
  // Readers drop the blanks after the colon: a value that begins with one keeps it in an encoded word.
  if (plainAscii(utf8) && !utf8.starts_with(' ')) {
    out += utf8;
    return;
  }
  // Up to 45 bytes a word: its base64 and the frame make 72 characters, within the 75 allowed. A word
  // ends between characters, never inside one.
  constexpr size_t WORD_BYTES = 45;
  for (size_t at = 0; at < utf8.size();) {
    size_t end = at + WORD_BYTES < utf8.size() ? at + WORD_BYTES : utf8.size();
    while (end < utf8.size() && end > at + 1 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) end--;
    if (at > 0) out += "\n ";
    out += "=?UTF-8?B?";
    appendBase64(out, utf8.substr(at, end - at));
    out += "?=";
    at = end;
  }
}

void appendMbox(std::string& out, const MatchRecord& m) {
  const std::string domain =
      (m.board != nullptr ? addressPart(m.board->boardDirectory, '-', true, "qwk") : std::string("qwk")) + ".invalid";
  const std::string_view from = headerField(m.header, HEADER_FROM);
  const int32_t day = parseHeaderDate(m.header + HEADER_DATE.offset);
  int minutes = parseHeaderTime(m.header + HEADER_TIME.offset);
  if (minutes < 0) minutes = 0;

  // The separator line needs a date in any case; a header date that does not parse gives the epoch,
  // and the message has no Date header.
  char stamp[64];
  const int32_t stampDay = day != 0 ? day : 19700101;
  snprintf(stamp, sizeof stamp, " %s %s %2d %02d:%02d:00 %04d\n", WEEKDAYS[weekday(stampDay)],
           MONTHS[stampDay / 100 % 100 - 1], stampDay % 100, minutes / 60, minutes % 60, stampDay / 10000);
  out += "From " + addressPart(from, '_', false, "unknown") + '@' + domain + stamp;

  out += "From: ";
  appendMailbox(out, from, domain);
  out += "\nTo: ";
  appendMailbox(out, headerField(m.header, HEADER_TO), domain);
  out += "\nSubject: ";
  std::string subject;
  appendUtf8(subject, headerField(m.header, HEADER_SUBJECT));
  appendHeaderValue(out, subject);
  out += '\n';
  if (day != 0) {
    // QWK dates carry no time zone: -0000 says so.
    char date[64];
    snprintf(date, sizeof date, "Date: %s, %02d %s %04d %02d:%02d:00 -0000\n", WEEKDAYS[weekday(day)], day % 100,
             MONTHS[day / 100 % 100 - 1], day / 10000, minutes / 60, minutes % 60);
    out += date;
  }
  if (m.board != nullptr) {
    std::string names;
    appendUtf8(names, m.board->boardName);
    names += '/';
    appendUtf8(names, m.conference->description);
    out += "X-Maildig-Conference: ";
    appendHeaderValue(out, names);
    out += '\n';
  }
  out += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n";
  for (const std::string_view line : textLines(m.text)) {
    const size_t quotes = line.find_first_not_of('>');
    if (quotes != std::string_view::npos && line.substr(quotes, 5) == "From ") out += '>';
    appendUtf8(out, line);
    out += '\n';
  }
  out += '\n';
}
