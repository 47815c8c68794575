// Kludge lines, Message-IDs and replies, read plainly.
#include "plainkludges.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "fuzzfile.h"
#include "qwk/layout.h"

namespace {

// Finds the kludges of a record's text and holds the links read back from an export to them.
// plainTextParts splits the text into lines and tries plainKludge on them from both ends;
// plainStartKludge then looks up a name among the start lines, and plainKludgeId makes a
// Message-ID of its value. checkReadLinks joins these for each record, and the first FUZZ_CHECK
// that fails ends the process. An empty name or string stands for "none" throughout. The names in
// this table are upper case because lookups convert to upper case first.
const std::set<std::string> AT_NAMES = {"MSGID", "REPLY", "PID",  "TID",   "TZUTC", "TZ",    "CHRS",      "CHARSET", "CODEPAGE",
                                        "INTL",  "FMPT",  "TOPT", "FLAGS", "VIA",   "SPLIT", "REPLYADDR", "REPLYTO"};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

std::string stripped(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// NAME, then one of `ends`, then a value.
PlainKludge named(const std::string& text, const std::string& ends) {
  // The name runs to the first byte that is no letter, digit, "-" or "_": with ends ": ", "PID  x"
  // gives the name PID and the value x.
  size_t length = 0;
  while (length < text.size() && (isalnum(static_cast<unsigned char>(text[length])) != 0 || text[length] == '-' ||
                                  text[length] == '_'))
    length++;
  if (length == 0 || length == text.size() || ends.find(text[length]) == std::string::npos) return {};
  PlainKludge kludge{text.substr(0, length), stripped(text.substr(length + 1))};
  // A value of blanks only makes the whole line no kludge, not one with an empty value.
  return kludge.value.empty() ? PlainKludge{} : kludge;
}

bool printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

bool atext(char c) {
  // strchr also matches the terminating NUL, so a NUL byte has to be ruled out first.
  return isalnum(static_cast<unsigned char>(c)) != 0 || (c != '\0' && strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool dotAtom(const std::string& text) {
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string::npos) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || atext(c); });
}

// Bytes as dot-atom text: what atext holds but "=" stays, the rest is "=" and two hex digits; a dot
// stays where `dots` allows it, between two bytes and not after a dot.
std::string encoded(const std::string& bytes, bool dots) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i++) {
    const char c = bytes[i];
    // "=" is itself written as "=3D", so an escape cannot be confused with a literal byte. With
    // dots allowed, "a..b" becomes "a.=2Eb": the first dot follows a letter and stays, the second
    // follows a dot.
    if ((atext(c) && c != '=') || (dots && c == '.' && i > 0 && i + 1 < bytes.size() && bytes[i - 1] != '.')) {
      out += c;
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
      out += hex;
    }
  }
  return out;
}

}  // namespace

PlainKludge plainKludge(const std::string& line, bool atStart) {
  if (line.empty() || line.size() > 255) return {};
  // This form counts at both ends of a text, so it is tested before atStart. The lead byte is left
  // out of the printable check, which it would fail.
  if (line[0] == '\x01') return printable(line.substr(1)) ? named(line.substr(1), ": ") : PlainKludge{};
  if (!printable(line)) return {};
  if (atStart) {
    if (line[0] != '@') return {};
    const PlainKludge kludge = named(line.substr(1), ":");
    // A line that named refused has an empty name, which is not in the table, so it is refused
    // here too.
    return AT_NAMES.count(upper(kludge.name)) > 0 ? kludge : PlainKludge{};
  }
  // The colon is part of the comparison and case matters: "PATH: 1" is a kludge here, "PATHS: 1"
  // and "path: 1" are not.
  for (const std::string name : {"SEEN-BY", "PATH"})
    if (line.compare(0, name.size() + 1, name + ":") == 0) return named(line, ":");
  return {};
}

PlainTextParts plainTextParts(const std::string& record) {
  PlainTextParts parts{};
  std::string text = plainText(record);
  while (!text.empty()) {
    const size_t end = text.find(static_cast<char>(LINE_END));
    parts.lines.push_back(text.substr(0, end));
    // The last line needs no line end, and a line end that closes the text adds no empty line
    // after it.
    if (end == std::string::npos) break;
    text.erase(0, end + 1);
  }
  const std::vector<std::string>& lines = parts.lines;
  const size_t size = lines.size();
  while (parts.start < size && !plainKludge(lines[parts.start], true).name.empty()) parts.start++;
  // Blank lines at the end are passed over first, or they would hide the end kludges before them.
  size_t text_end = size;
  while (text_end > parts.start && lines[text_end - 1].empty()) text_end--;
  size_t control = text_end;
  while (control > parts.start && !plainKludge(lines[control - 1], false).name.empty()) control--;
  // Moving upwards, an origin line is tried before a tear line, so a tear counts only directly
  // above the origin, or above the end kludges when there is no origin.
  size_t tail = control;
  if (tail > parts.start && lines[tail - 1].size() <= 255 && lines[tail - 1].compare(0, 10, " * Origin:") == 0) tail--;
  if (tail > parts.start && lines[tail - 1].size() <= 255 &&
      (lines[tail - 1] == "---" || lines[tail - 1].compare(0, 4, "--- ") == 0))
    tail--;
  // Trailing blank lines belong to a part only if something was found before them; otherwise its
  // bound is size. The lines "Hi", "---", " * Origin: x", "SEEN-BY: 1" and "" give control 3 and
  // tail 1.
  parts.control = control == text_end ? size : control;
  parts.tail = tail == text_end ? size : tail;
  return parts;
}

std::string plainKludgeId(const std::string& value) {
  // The last blank divides the value, so an address may hold blanks itself. "2:5/1 ab12" gives
  // "<ab12@2=3A5/1>".
  const size_t blank = value.rfind(' ');
  if (blank == std::string::npos) return "";
  const std::string address = stripped(value.substr(0, blank)), serial = value.substr(blank + 1);
  if (address.empty() || serial.empty()) return "";
  const std::string id = "<" + encoded(serial, false) + "@" + encoded(address, true) + ">";
  // An id over the length limit counts as none, so checkReadLinks then treats the record as having
  // no such kludge.
  return id.size() <= 250 ? id : "";
}

std::string plainStartKludge(const PlainTextParts& parts, const std::string& name) {
  for (size_t i = 0; i < parts.start; i++) {
    const PlainKludge kludge = plainKludge(parts.lines[i], true);
    if (upper(kludge.name) == upper(name)) return kludge.value;
  }
  return "";
}

bool plainIsMessageId(const std::string& id) {
  // Five bytes is the shortest form, "<a@b>". A second "@" fails in dotAtom, since atext does not
  // hold it.
  if (id.size() > 250 || id.size() < 5 || id.front() != '<' || id.back() != '>') return false;
  const size_t at = id.find('@');
  return at != std::string::npos && dotAtom(id.substr(1, at - 1)) && dotAtom(id.substr(at + 1, id.size() - at - 2));
}

void checkReadLinks(const FuzzMatches& m, const std::vector<ReadLinks>& links) {
  const size_t count = links.size();
  FUZZ_CHECK(count == m.records.size());
  // Gives the first record with the id, or -1 when none has it. Comparing the result with r for
  // each record therefore proves the ids distinct.
  const auto recordOf = [&](const std::string& id) {
    for (size_t r = 0; r < count; r++)
      if (links[r].id == id) return static_cast<int>(r);
    return -1;
  };
  std::set<std::string> msgids;
  for (size_t r = 0; r < count; r++) {
    const ReadLinks& l = links[r];
    const PlainTextParts parts = plainTextParts(m.records[r]);
    FUZZ_CHECK(plainIsMessageId(l.id) && recordOf(l.id) == static_cast<int>(r));
    const std::string msgid = plainKludgeId(plainStartKludge(parts, "MSGID"));
    // The first record with a MSGID keeps it; a repeat, or a record without a usable one, needs a
    // made id. The dot demanded before its "@" keeps made ids apart from those of plainKludgeId,
    // which writes a serial's dots as "=2E".
    if (!msgid.empty() && msgids.insert(msgid).second) FUZZ_CHECK(l.id == msgid);
    else FUZZ_CHECK(l.id.ends_with(".invalid>") && l.id.find('.') < l.id.find('@'));

    FUZZ_CHECK(l.inReplyTo.empty() == l.references.empty());
    if (l.inReplyTo.empty()) continue;
    // back() relies on the two lines above: a reply that is not empty has references that are not
    // empty.
    FUZZ_CHECK(plainIsMessageId(l.inReplyTo) && l.inReplyTo != l.id && l.references.back() == l.inReplyTo);
    FUZZ_CHECK(l.references.size() <= 20);
    const std::string reply = plainKludgeId(plainStartKludge(parts, "REPLY"));
    const int parent = recordOf(l.inReplyTo);
    // A usable REPLY kludge takes precedence over the reference number, and its parent may lie
    // outside these records.
    if (!reply.empty()) {
      FUZZ_CHECK(l.inReplyTo == reply);
    } else {
      // By the reference number: the message of that number, which the conference holds.
      FUZZ_CHECK(parent >= 0);
      const std::string number = plainField(m.records[static_cast<size_t>(parent)], HEADER_NUMBER);
      const std::string reference = plainField(m.records[r], HEADER_REFERENCE);
      // Compared as numbers, so that padding and leading zeros make no difference.
      FUZZ_CHECK(std::stoll(stripped(number)) == std::stoll(stripped(reference)));
    }
    // References are the chain of replies back, which ends: the records replied to in turn, then the
    // one the last of them replies to elsewhere.
    std::vector<std::string> chain;
    for (int at = static_cast<int>(r); at >= 0 && !links[static_cast<size_t>(at)].inReplyTo.empty();) {
      // Without a loop the chain holds at most count ids: with 4 records, 3 replies among them and
      // one elsewhere. A loop would go past that and fail here instead of running on.
      FUZZ_CHECK(chain.size() < count);
      // Inserted at the front, so the oldest comes first: if record 2 replies to 1 and 1 to 0, the
      // chain of 2 is the id of 0, then that of 1.
      chain.insert(chain.begin(), links[static_cast<size_t>(at)].inReplyTo);
      at = recordOf(chain.front());
    }
    FUZZ_CHECK(l.references == chain);
  }
}
