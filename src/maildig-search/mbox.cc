// Writing mbox messages. QWK names senders and addressees without an address: each gets one of its own
// under the reserved top-level domain .invalid, from its name and the board's directory, so that mail
// clients see well-formed addresses that can never reach anybody.
#include "mbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dates.h"
#include "qwk/cp437text.h"
#include "qwk/headerfields.h"
#include "qwk/kludges.h"
#include "threads.h"

namespace {

const char* const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr size_t MOST_LINE = 998;             // of a line, RFC 5322
constexpr size_t MOST_FOLDED_LINE = 78;       // of a header line that can be folded
constexpr size_t MOST_LINE_WITH_WORDS = 76;   // of a header line holding encoded words, RFC 2047
constexpr size_t MOST_PRINTABLE_LINE = 76;    // of a quoted-printable line, RFC 2045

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

// The characters of the line being written.
size_t column(const std::string& out) {
  const size_t end = out.rfind('\n');
  return end == std::string::npos ? out.size() : out.size() - end - 1;
}

// Appends a blank and the piece, or folds the header line before the piece where the line would grow
// longer than `most`.
void appendFolded(std::string& out, std::string_view piece, size_t most) {
  out += column(out) + 1 + piece.size() > most ? "\n " : " ";
  out += piece;
}

// A line that begins with "From " after any number of ">": mbox readers take the first kind for the
// start of a message, and some of them unquote the second.
bool isFromLine(std::string_view line) {
  const size_t quotes = line.find_first_not_of('>');
  return quotes != std::string_view::npos && line.substr(quotes, 5) == "From ";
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
  const std::string address = "<" + addressPart(name, '_', false, "unknown") + '@' + domain + '>';
  if (plainAscii(utf8)) {
    out += '"';
    for (const char c : utf8) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\" " + address;
    return;
  }
  appendHeaderValue(out, utf8);
  appendFolded(out, address, MOST_LINE_WITH_WORDS);
}

// Appends a line of the body as quoted-printable text: soft line breaks keep each line within
// MOST_PRINTABLE_LINE characters, blanks at the end of a line and "=" are written in hex, and so is
// the first byte of a line that an mbox reader would take for a From_ line or unquote.
void appendQuotedPrintable(std::string& out, std::string_view line) {
  size_t width = 0;
  for (size_t i = 0; i < line.size(); i++) {
    const auto c = static_cast<uint8_t>(line[i]);
    const bool last = i + 1 == line.size();
    for (;;) {
      const bool plain = ((c > ' ' && c < 0x7F && c != '=') || (c == ' ' && !last)) &&
                         !(width == 0 && isFromLine(line.substr(i)));
      const size_t size = plain ? 1 : 3;
      // Room for the "=" of a soft line break after it, unless it ends the line.
      if (width + size + (last ? 0 : 1) > MOST_PRINTABLE_LINE) {
        out += "=\n";
        width = 0;
        continue;
      }
      if (plain) {
        out += static_cast<char>(c);
      } else {
        char hex[4];
        snprintf(hex, sizeof hex, "=%02X", c);
        out += hex;
      }
      width += size;
      break;
    }
  }
  out += '\n';
}

// Appends a header of a kludge line, as X-FTN- and its name in capitals.
void appendKludgeHeader(std::string& out, std::string_view line, KludgePlace place) {
  Kludge kludge;
  if (!readKludge(line, place, &kludge)) return;  // a blank line after the end kludges
  out += "X-FTN-";
  for (const char c : kludge.name) out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  out += ": ";
  appendHeaderValue(out, kludge.value);
  out += '\n';
}

}  // namespace

void appendHeaderValue(std::string& out, std::string_view utf8) {
  // Readers drop the blanks after the colon: a value that begins with one keeps it in an encoded word.
  if (plainAscii(utf8) && !utf8.starts_with(' ')) {
    out += utf8;
    return;
  }
  // Up to 45 bytes a word (its base64 and the frame make 72 characters, within the 75 allowed), fewer
  // where the line has less room left; a word ends between characters, never inside one.
  constexpr size_t WORD_BYTES = 45, FRAME = 12;
  for (size_t at = 0; at < utf8.size();) {
    const auto wordEnd = [&](size_t room) {
      const size_t bytes = room < FRAME ? 0 : std::min(WORD_BYTES, (room - FRAME) / 4 * 3);
      size_t end = std::min(at + bytes, utf8.size());
      while (end < utf8.size() && end > at && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) end--;
      return end;
    };
    const size_t blank = at > 0 ? 1 : 0;  // the first word follows the blank after the colon
    size_t end = wordEnd(MOST_LINE_WITH_WORDS - std::min(MOST_LINE_WITH_WORDS, column(out) + blank));
    if (end == at) {
      out += "\n ";
      end = wordEnd(MOST_LINE_WITH_WORDS - 1);
    } else if (blank > 0) {
      out += ' ';
    }
    out += "=?UTF-8?B?";
    appendBase64(out, utf8.substr(at, end - at));
    out += "?=";
    at = end;
  }
}

void appendMbox(std::string& out, const MatchRecord& m) {
  const std::string domain =
      (m.conference != nullptr ? addressPart(m.conference->boardId, '-', true, "qwk") : std::string("qwk")) +
      ".invalid";
  const std::string_view from = headerField(m.header, HEADER_FROM);
  const int32_t day = parseHeaderDate(m.header + HEADER_DATE.offset);
  int minutes = parseHeaderTime(m.header + HEADER_TIME.offset);
  if (minutes < 0) minutes = 0;
  const std::vector<std::string_view> lines = textLines(m.text);
  const KludgeLines kludges = findKludgeLines(lines);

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
    // QWK dates carry no time zone: -0000 says so, unless a TZUTC kludge gives the writer's.
    std::string_view value;
    int offset = 0;
    char zone[16] = "-0000";
    if (startKludge(lines, kludges, "TZUTC", &value) && readUtcOffset(value, &offset))
      snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', abs(offset) / 60, abs(offset) % 60);
    char date[64];
    snprintf(date, sizeof date, "Date: %s, %02d %s %04d %02d:%02d:00 %s\n", WEEKDAYS[weekday(day)], day % 100,
             MONTHS[day / 100 % 100 - 1], day / 10000, minutes / 60, minutes % 60, zone);
    out += date;
  }
  out += "Message-ID: " + m.links->id + '\n';
  if (!m.links->inReplyTo.empty()) out += "In-Reply-To: " + m.links->inReplyTo + '\n';
  if (!m.links->references.empty()) {
    out += "References:";
    for (const std::string& id : m.links->references) appendFolded(out, id, MOST_FOLDED_LINE);
    out += '\n';
  }
  if (m.conference != nullptr) {
    std::string names;
    appendUtf8(names, m.conference->boardName);
    names += '/';
    appendUtf8(names, m.conference->name);
    out += "X-Maildig-Conference: ";
    appendHeaderValue(out, names);
    out += '\n';
  }
  for (size_t i = 0; i < kludges.start; i++) appendKludgeHeader(out, lines[i], KLUDGE_AT_START);
  for (size_t i = kludges.control; i < lines.size(); i++) appendKludgeHeader(out, lines[i], KLUDGE_AT_END);

  // The body: the text without its kludges, where the tear and origin lines stay. A line longer than
  // RFC 5322 allows makes the whole body quoted-printable, so that strict readers take it.
  std::vector<std::string> body;
  bool longLine = false;
  for (size_t i = kludges.start; i < kludges.control; i++) {
    std::string line;
    appendUtf8(line, lines[i]);
    longLine = longLine || line.size() + (isFromLine(line) ? 1 : 0) > MOST_LINE;
    body.push_back(std::move(line));
  }
  out += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: ";
  out += longLine ? "quoted-printable\n\n" : "8bit\n\n";
  for (const std::string& line : body) {
    if (longLine) {
      appendQuotedPrintable(out, line);
      continue;
    }
    if (isFromLine(line)) out += '>';
    out += line;
    out += '\n';
  }
  out += '\n';
}
