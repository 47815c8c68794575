// Fuzzes the --mbox writer with any header and text bytes (see fuzzmatches.h for the input), several
// messages to a mailbox, with the links the program gives them, read back as the loosest mbox reader
// and a strict header reader would: every line that begins with "From " starts a message, so there
// must be exactly one such line per message and none in its headers or body; no line is longer than
// RFC 5322 allows, nor one of encoded words longer than 76 characters; the headers are the writer's
// own, in their order, and their values decode (RFC 2047 encoded words, quoted strings) to the
// record's fields by the manual's mapping (a byte shows as its PC glyph, trailing blanks and NULs left
// out), the Date in a TZUTC kludge's zone, a header X-FTN-NAME for each kludge line (plainkludges.h);
// addresses are well formed under .invalid; the ids and replies hold what checkReadLinks asks; and the
// body, with one ">" taken from each line quoted as >*"From ", or decoded from quoted-printable where a
// line is too long for 8bit, is the text's lines without its kludges, without the blanks after the
// last line end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzfile.h"
#include "fuzzmatches.h"
#include "mbox.h"
#include "plainformats.h"
#include "plainkludges.h"
#include "qwk/layout.h"

namespace {

constexpr size_t MOST_LINE = 998;             // RFC 5322, without the line end
constexpr size_t MOST_WORD = 75;              // RFC 2047, an encoded word
constexpr size_t MOST_WORDS_LINE = 76;        // RFC 2047, a line that holds encoded words
constexpr size_t MOST_PRINTABLE_LINE = 76;    // RFC 2045, a quoted-printable line

const char* const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Strict base64: groups of four, padding only at the end.
bool base64(std::string_view in, std::string* out) {
  static const std::string DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (in.empty() || in.size() % 4 != 0) return false;
  for (size_t i = 0; i < in.size(); i += 4) {
    uint32_t group = 0;
    int padding = 0;
    for (size_t k = 0; k < 4; k++) {
      const size_t digit = DIGITS.find(in[i + k]);
      const bool pad = in[i + k] == '=' && i + 4 == in.size() && k >= 2;
      if (digit == std::string::npos && !pad) return false;
      if (padding > 0 && !pad) return false;
      padding += pad;
      group = group << 6 | (pad ? 0 : static_cast<uint32_t>(digit));
    }
    for (int k = 0; k < 3 - padding; k++) *out += static_cast<char>(group >> (16 - 8 * k) & 0xFF);
  }
  return true;
}

// An encoded word of UTF-8 text in the B encoding, holding whole characters.
bool encodedWord(std::string_view word, std::string* out) {
  if (word.size() > MOST_WORD || !word.starts_with("=?") || !word.ends_with("?=")) return false;
  const std::string_view inner = word.substr(2, word.size() - 4);
  const size_t q1 = inner.find('?'), q2 = inner.find('?', q1 + 1);
  if (q1 == std::string_view::npos || q2 == std::string_view::npos) return false;
  std::string charset(inner.substr(0, q1));
  for (char& c : charset) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  const std::string_view encoding = inner.substr(q1 + 1, q2 - q1 - 1);
  std::string decoded;
  if (charset != "UTF-8" || (encoding != "B" && encoding != "b") || !base64(inner.substr(q2 + 1), &decoded))
    return false;
  if (!plainIsUtf8(decoded)) return false;
  *out += decoded;
  return true;
}

// Unstructured text as RFC 2047 reads it: encoded words decoded, the blanks between two of them
// dropped, everything else as it stands.
std::string decodeText(std::string_view value) {
  std::string out;
  bool lastEncoded = false;
  for (size_t at = 0; at < value.size();) {
    size_t start = at;
    while (at < value.size() && isBlank(value[at])) at++;
    const std::string_view blanks = value.substr(start, at - start);
    start = at;
    while (at < value.size() && !isBlank(value[at])) at++;
    const std::string_view word = value.substr(start, at - start);
    std::string decoded;
    const bool encoded = !word.empty() && encodedWord(word, &decoded);
    if (!(encoded && lastEncoded)) out += blanks;
    out += encoded ? decoded : std::string(word);
    lastEncoded = encoded;
  }
  return out;
}

// The local part and the domain the writer makes: letters, digits and "_" under a label of small
// letters, digits and "-" (neither at its ends) in .invalid.
bool wellFormedAddress(std::string_view address) {
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  for (const char c : address.substr(0, at))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  const std::string_view domain = address.substr(at + 1);
  if (!domain.ends_with(".invalid")) return false;
  const std::string_view label = domain.substr(0, domain.size() - 8);
  if (label.empty() || label.front() == '-' || label.back() == '-') return false;
  for (const char c : label)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// A mailbox, NAME <ADDRESS>: its name from a quoted string or from encoded words only.
bool mailbox(std::string_view value, std::string* name, std::string* address) {
  const size_t open = value.rfind(" <");
  if (open == std::string_view::npos || !value.ends_with(">")) return false;
  *address = value.substr(open + 2, value.size() - open - 3);
  const std::string_view phrase = value.substr(0, open);
  if (phrase.starts_with("\"")) {
    for (size_t at = 1; at < phrase.size(); at++) {
      if (phrase[at] == '"') return at + 1 == phrase.size() && wellFormedAddress(*address);
      if (phrase[at] == '\\' && ++at == phrase.size()) return false;
      const char c = phrase[at];
      if (c < 0x20 || c > 0x7E) return false;
      *name += c;
    }
    return false;
  }
  for (size_t at = 0; at < phrase.size();) {
    const size_t end = std::min(phrase.find(' ', at), phrase.size());
    std::string decoded;
    if (!encodedWord(phrase.substr(at, end - at), &decoded)) return false;
    *name += decoded;
    at = end + 1;
  }
  return !phrase.empty() && wellFormedAddress(*address);
}

// HH:MM of a day, as minutes; -1 otherwise.
int plainTime(std::string_view t) {
  const auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -100; };
  if (t[2] != ':') return -1;
  const int hours = digit(0) * 10 + digit(1), minutes = digit(3) * 10 + digit(4);
  return hours < 0 || minutes < 0 || hours > 23 || minutes > 59 ? -1 : hours * 60 + minutes;
}

// The day and time in the forms of the From_ line and of the Date header (without its zone).
std::string stamp(int32_t day, int minutes, bool dateHeader) {
  const std::chrono::year_month_day date{std::chrono::year{day / 10000},
                                         std::chrono::month{static_cast<unsigned>(day / 100 % 100)},
                                         std::chrono::day{static_cast<unsigned>(day % 100)}};
  const char* weekday = WEEKDAYS[std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding()];
  const char* month = MONTHS[day / 100 % 100 - 1];
  char out[64];
  if (dateHeader)
    snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:00", weekday, day % 100, month, day / 10000,
             minutes / 60, minutes % 60);
  else
    snprintf(out, sizeof out, "%s %s %2d %02d:%02d:00 %04d", weekday, month, day % 100, minutes / 60, minutes % 60,
             day / 10000);
  return out;
}

// The lines of the body: the text without its start kludges and end kludges (its tear and origin
// lines stay), each as its glyphs.
std::vector<std::string> bodyLines(const PlainTextParts& parts) {
  std::vector<std::string> lines;
  for (size_t i = parts.start; i < parts.control; i++) lines.push_back(plainGlyphs(parts.lines[i]));
  return lines;
}

bool isFromLine(const std::string& line) {
  const size_t quotes = line.find_first_not_of('>');
  return quotes != std::string::npos && line.compare(quotes, 5, "From ") == 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted-printable body (RFC 2045) decoded into its lines: each encoded line at most 76 characters,
// of printable ASCII, without a blank at its end and never one that an mbox reader would take for a
// From_ line or unquote; "=" and two capital hex digits, or "=" at the end of a line that goes on.
std::vector<std::string> decodedLines(const std::vector<std::string>& encoded) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& e : encoded) {
    FUZZ_CHECK(e.size() <= MOST_PRINTABLE_LINE && !isFromLine(e) && (e.empty() || !isBlank(e.back())));
    const bool soft = !e.empty() && e.back() == '=';
    for (size_t i = 0; i < e.size() - (soft ? 1 : 0); i++) {
      FUZZ_CHECK(e[i] >= ' ' && e[i] <= '~');
      if (e[i] != '=') {
        line += e[i];
        continue;
      }
      FUZZ_CHECK(i + 2 < e.size() + (soft ? 0 : 1) && hexDigit(e[i + 1]) >= 0 && hexDigit(e[i + 2]) >= 0);
      line += static_cast<char>(hexDigit(e[i + 1]) * 16 + hexDigit(e[i + 2]));
      i += 2;
    }
    if (soft) continue;
    lines.push_back(line);
    line.clear();
  }
  FUZZ_CHECK(line.empty());
  return lines;
}

// One message of the mailbox, its From_ line first, its ending blank line last; the links its headers
// give into `read`.
void checkMessage(const FuzzMatches& m, size_t index, const std::vector<std::string>& lines, ReadLinks* read) {
  const std::string& record = m.records[index];
  const PlainTextParts parts = plainTextParts(record);
  const int32_t day = plainDate(plainField(record, HEADER_DATE));
  int minutes = plainTime(std::string_view(record).substr(HEADER_TIME.offset, HEADER_TIME.width));
  if (minutes < 0) minutes = 0;

  size_t at = 1;
  std::vector<std::string> headers;
  for (; at < lines.size() && !lines[at].empty(); at++) {
    FUZZ_CHECK(lines[at].size() <= MOST_LINE);
    // A line of encoded words within 76 characters.
    if (lines[at].find("=?") != std::string::npos) FUZZ_CHECK(lines[at].size() <= MOST_WORDS_LINE);
    if (isBlank(lines[at][0])) {
      FUZZ_CHECK(!headers.empty());
      headers.back() += lines[at];  // unfolded: the line end before a blank goes
    } else {
      headers.push_back(lines[at]);
    }
  }
  FUZZ_CHECK(at < lines.size() && lines.back().empty() && lines.size() - 1 > at);

  // The headers in their order, the optional ones where the program wrote them.
  size_t next = 0;
  const auto value = [&](const std::string& name, bool optional) -> std::optional<std::string> {
    if (next < headers.size() && headers[next].starts_with(name + ":")) {
      const std::string v = headers[next++].substr(name.size() + 1);
      return v.substr(std::min(v.find_first_not_of(" \t"), v.size()));
    }
    FUZZ_CHECK(optional);
    return std::nullopt;
  };
  std::string name, from, to;
  FUZZ_CHECK(mailbox(*value("From", false), &name, &from));
  FUZZ_CHECK(name == plainGlyphs(plainField(record, HEADER_FROM)));
  name.clear();
  FUZZ_CHECK(mailbox(*value("To", false), &name, &to));
  FUZZ_CHECK(name == plainGlyphs(plainField(record, HEADER_TO)));
  FUZZ_CHECK(decodeText(*value("Subject", false)) == plainGlyphs(plainField(record, HEADER_SUBJECT)));
  if (day != 0) {
    // The time zone of a TZUTC kludge: a sign and HHMM up to 23:59.
    std::string zone = plainStartKludge(parts, "TZUTC"), shown = "-0000";
    const bool sign = !zone.empty() && (zone[0] == '-' || zone[0] == '+');
    const std::string digits = sign ? zone.substr(1) : zone;
    if (digits.size() == 4 && digits.find_first_not_of("0123456789") == std::string::npos && digits.substr(0, 2) <= "23" &&
        digits.substr(2) <= "59")
      shown = (sign && zone[0] == '-' && digits != "0000" ? "-" : "+") + digits;
    FUZZ_CHECK(*value("Date", false) == stamp(day, minutes, true) + " " + shown);
  }
  read->id = *value("Message-ID", false);
  read->inReplyTo = value("In-Reply-To", true).value_or("");
  std::istringstream references(value("References", true).value_or(""));
  for (std::string id; references >> id;) read->references.push_back(id);
  if (m.inBase)
    FUZZ_CHECK(decodeText(*value("X-Maildig-Conference", false)) ==
               plainGlyphs(m.conference.boardName) + "/" + plainGlyphs(m.conference.name));
  // A header for each kludge: those that begin the text, then those that end it.
  const auto kludgeHeader = [&](const PlainKludge& kludge) {
    std::string header = "X-FTN-";
    for (const char c : kludge.name) header += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    FUZZ_CHECK(decodeText(*value(header, false)) == kludge.value);
  };
  for (size_t i = 0; i < parts.start; i++) kludgeHeader(plainKludge(parts.lines[i], true));
  for (size_t i = parts.control; i < parts.lines.size(); i++)
    if (!parts.lines[i].empty()) kludgeHeader(plainKludge(parts.lines[i], false));
  FUZZ_CHECK(*value("MIME-Version", false) == "1.0" && *value("Content-Type", false) == "text/plain; charset=UTF-8");
  const std::string encoding = *value("Content-Transfer-Encoding", false);
  FUZZ_CHECK(next == headers.size());
  // The separator names the sender's address and the message's day, the epoch when it has none.
  FUZZ_CHECK(lines[0] == "From " + from + " " + stamp(day != 0 ? day : 19700101, minutes, false));

  // 8bit, unless a line would be longer than RFC 5322 allows: then quoted-printable.
  const std::vector<std::string> expected = bodyLines(parts);
  const bool longLine = std::any_of(expected.begin(), expected.end(), [](const std::string& line) {
    return line.size() + (isFromLine(line) ? 1 : 0) > MOST_LINE;
  });
  FUZZ_CHECK(encoding == (longLine ? "quoted-printable" : "8bit"));
  std::vector<std::string> body(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, lines.end() - 1);
  if (longLine) {
    body = decodedLines(body);
  } else {
    for (std::string& line : body) {
      FUZZ_CHECK(line.size() <= MOST_LINE);
      if (isFromLine(line)) {
        FUZZ_CHECK(line[0] == '>');
        line.erase(0, 1);
      }
    }
  }
  FUZZ_CHECK(body == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzMatches m = readFuzzMatches(data, size);
  const std::vector<MessageLinks> links = m.links();
  std::string out;
  for (size_t i = 0; i < m.records.size(); i++) appendMbox(out, m.match(i, &links[i]));
  FUZZ_CHECK(plainIsUtf8(out) && out.find('\r') == std::string::npos && out.ends_with("\n"));
  const std::vector<std::string> lines = splitLines(out);
  std::vector<size_t> starts;
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].starts_with("From ")) starts.push_back(i);
  FUZZ_CHECK(starts.size() == m.records.size() && starts[0] == 0);
  starts.push_back(lines.size());
  std::vector<ReadLinks> read(m.records.size());
  for (size_t i = 0; i < m.records.size(); i++)
    checkMessage(m, i, std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                                                 lines.begin() + static_cast<std::ptrdiff_t>(starts[i + 1])),
                 &read[i]);
  checkReadLinks(m, read);
  return 0;
}
