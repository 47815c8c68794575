// Reading the control lines of a message's text.
#include "qwk/kludges.h"

#include <cstring>

#include "base/asciicase.h"

namespace {

constexpr char KLUDGE_LEAD = '\x01';

// The names that "@" kludges of QWK packets carry, the FidoNet kludges written with "@" in place of 0x01.
const char* const AT_NAMES[] = {"MSGID", "REPLY",   "PID",  "TID",     "TZUTC", "TZ",        "CHRS",    "CHARSET",
                                "CODEPAGE", "INTL", "FMPT", "TOPT",    "FLAGS", "VIA",       "SPLIT",   "REPLYADDR",
                                "REPLYTO"};

// The ranges are compared directly because isalnum depends on the locale and must not be given a
// negative char.
bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isPrintableAscii(std::string_view text) {
  // Bytes from 0x80 up fail either way: where char is signed they are negative and below 0x20,
  // where it is unsigned they are above 0x7E.
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::string_view withoutBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The name that begins `rest` and the value after the byte that ends it, which must be one of `ends`.
bool nameAndValue(std::string_view rest, const char* ends, Kludge* kludge) {
  size_t length = 0;
  while (length < rest.size() && isNameCharacter(rest[length])) length++;
  // A name needs at least one character and a byte after it, which also keeps rest[length] below
  // within the text.
  if (length == 0 || length == rest.size()) return false;
  bool ended = false;
  for (const char* e = ends; *e != '\0'; e++) ended = ended || rest[length] == *e;
  if (!ended) return false;
  kludge->name = rest.substr(0, length);
  // Only the first ending byte is dropped: "INTL 1:2/3 4:5/6" ends its name at the blank and keeps
  // the colons in its value. The name and value are views into the line, and both are set even
  // when an empty value makes the result false.
  kludge->value = withoutBlanks(rest.substr(length + 1));
  return !kludge->value.empty();
}

bool isAtName(std::string_view name) {
  for (const char* known : AT_NAMES)
    if (sameAsciiCaseless(name, known)) return true;
  return false;
}

}  // namespace

// The views put into kludge point into the line, so its text must outlive them. The limit of 255
// bytes counts the lead byte too.
bool readKludge(std::string_view line, KludgePlace place, Kludge* kludge) {
  if (line.empty() || line.size() > MAX_KLUDGE_LINE) return false;
  // The lead byte is itself not printable, so the check starts after it. The place makes no
  // difference to these lines.
  if (line.front() == KLUDGE_LEAD) return isPrintableAscii(line.substr(1)) && nameAndValue(line.substr(1), ": ", kludge);
  // The first bytes first: most lines of a text are prose, told apart by them alone.
  if (place == KLUDGE_AT_START)
    return line.front() == '@' && isPrintableAscii(line) && nameAndValue(line.substr(1), ":", kludge) &&
           isAtName(kludge->name);
  // These prefixes are matched in capitals only, so "Seen-by:" stays text. There is no lead to cut
  // off, and the name is read from the line's first byte.
  return (line.starts_with("SEEN-BY:") || line.starts_with("PATH:")) && isPrintableAscii(line) &&
         nameAndValue(line, ":", kludge);
}

// True promises nothing, as an "@" in the middle of prose is enough; the lines must still be read.
bool mayHoldStartKludges(std::string_view text) {
  return std::memchr(text.data(), KLUDGE_LEAD, text.size()) != nullptr ||
         std::memchr(text.data(), '@', text.size()) != nullptr;
}

bool isTearLine(std::string_view line) {
  return line.size() <= MAX_KLUDGE_LINE && (line == "---" || line.starts_with("--- "));
}

bool isOriginLine(std::string_view line) { return line.size() <= MAX_KLUDGE_LINE && line.starts_with(" * Origin:"); }

// The start is read forwards, then the end backwards, and no backward step passes start, so a line
// is never counted in both. Nine lines with two start kludges, "Hello", tear, origin, two end
// kludges and two empty lines give blanks 7, control 5, tail 3.
KludgeLines findKludgeLines(const std::vector<std::string_view>& lines) {
  const size_t size = lines.size();
  Kludge kludge;
  size_t start = 0;
  while (start < size && readKludge(lines[start], KLUDGE_AT_START, &kludge)) start++;
  size_t blanks = size;
  while (blanks > start && lines[blanks - 1].empty()) blanks--;
  size_t control = blanks;
  while (control > start && readKludge(lines[control - 1], KLUDGE_AT_END, &kludge)) control--;
  size_t tail = control;
  // Going backwards, the origin line comes before the tear line. When they stand the other way
  // round, only the last line, the tear, is taken.
  if (tail > start && isOriginLine(lines[tail - 1])) tail--;
  if (tail > start && isTearLine(lines[tail - 1])) tail--;
  if (control == blanks) control = size;
  // The comparison is with blanks, not size: after "Hello" and two empty lines nothing moved below
  // 1, so tail becomes 3 and the empty lines remain text.
  if (tail == blanks) tail = size;
  return {start, tail, control};
}

bool startKludge(const std::vector<std::string_view>& lines, const KludgeLines& where, std::string_view name,
                 std::string_view* value) {
  // findKludgeLines keeps only indexes, so the lines are read again; where must come from these
  // same lines. Without a match *value is left as it was.
  for (size_t i = 0; i < where.start; i++) {
    Kludge kludge;
    if (readKludge(lines[i], KLUDGE_AT_START, &kludge) && isKludge(kludge, name)) {
      *value = kludge.value;
      return true;
    }
  }
  return false;
}

bool isKludge(const Kludge& kludge, std::string_view name) { return sameAsciiCaseless(kludge.name, name); }

bool readUtcOffset(std::string_view value, int* minutes) {
  int sign = 1;
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
    sign = value.front() == '-' ? -1 : 1;
    value.remove_prefix(1);
  }
  // Exactly four digits must follow the sign, so "-500" and "01:00" are refused. "-0500" gives 5
  // hours and 0 minutes, hence -300.
  if (value.size() != 4) return false;
  for (const char c : value)
    if (c < '0' || c > '9') return false;
  const int hours = (value[0] - '0') * 10 + (value[1] - '0');
  const int rest = (value[2] - '0') * 10 + (value[3] - '0');
  if (hours > 23 || rest > 59) return false;
  *minutes = sign * (hours * 60 + rest);
  return true;
}

bool splitMessageId(std::string_view value, std::string_view* address, std::string_view* serial) {
  // The last blank is the one that splits, as an address may hold blanks itself: "<a b@c> 1" gives
  // "<a b@c>" and "1".
  const size_t blank = value.find_last_of(' ');
  if (blank == std::string_view::npos) return false;
  *address = withoutBlanks(value.substr(0, blank));
  *serial = value.substr(blank + 1);
  return !address->empty() && !serial->empty();
}
