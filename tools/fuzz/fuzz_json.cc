// Fuzzes the --json writer with any header and text bytes (see fuzzmatches.h for the input), with the
// links the program gives them. Its output must be strict JSON (RFC 8259, strict UTF-8, no lone
// surrogate escape), one object per line, and each member read back must be what the record holds by
// the mapping the manual gives: a byte shows as its PC glyph, header fields lose their trailing blanks
// and NULs, a FILE of the command line is its UTF-8 with U+FFFD for each byte that starts no
// character, the ids and replies hold what checkReadLinks asks, the text is its lines without its
// kludge, tear and origin lines (plainkludges.h), each ended by a line feed, without the blanks after
// its last line end, and the kludges are those lines, each a string.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzzfile.h"
#include "fuzzmatches.h"
#include "json.h"
#include "plainformats.h"
#include "plainkludges.h"
#include "qwk/layout.h"

namespace {

// A member's value: a string, a number as written, null, or an array of strings.
struct JsonValue {
  enum Kind { STRING, NUMBER, NULL_VALUE, ARRAY } kind;
  std::string text;
  std::vector<std::string> items;
  bool operator==(const JsonValue&) const = default;
};
using Members = std::vector<std::pair<std::string, JsonValue>>;

JsonValue jsonString(std::string text) { return {JsonValue::STRING, std::move(text), {}}; }

// A strict reader of the one object on a line: its members' values are strings, numbers or null.
struct JsonReader {
  std::string_view in;
  size_t at = 0;

  bool take(char c) {
    if (at >= in.size() || in[at] != c) return false;
    at++;
    return true;
  }

  int hexDigit() {
    if (at >= in.size()) return -1;
    const char c = in[at++];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  int32_t escapedUnit() {
    int32_t unit = 0;
    for (int i = 0; i < 4; i++) {
      const int digit = hexDigit();
      if (digit < 0) return -1;
      unit = unit << 4 | digit;
    }
    return unit;
  }

  bool stringValue(std::string* out) {
    if (!take('"')) return false;
    for (;;) {
      if (at >= in.size()) return false;
      const auto c = static_cast<uint8_t>(in[at]);
      if (c == '"') {
        at++;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        const PlainCharacter character = plainUtf8At(in, at);
        if (character.codepoint < 0) return false;
        out->append(in.substr(at, character.length));
        at += character.length;
        continue;
      }
      at++;
      if (at >= in.size()) return false;
      const char escape = in[at++];
      const char* const SIMPLE = "\"\\/bfnrt";
      const char* const MEANS = "\"\\/\b\f\n\r\t";
      bool simple = false;
      for (int i = 0; SIMPLE[i] != '\0'; i++) {
        if (escape == SIMPLE[i]) *out += MEANS[i], simple = true;
      }
      if (simple) continue;
      if (escape != 'u') return false;
      int32_t unit = escapedUnit();
      if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (!take('\\') || !take('u')) return false;
        const int32_t low = escapedUnit();
        if (low < 0xDC00 || low > 0xDFFF) return false;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
      *out += plainUtf8Of(static_cast<uint32_t>(unit));
    }
  }

  bool digits() {
    const size_t start = at;
    while (at < in.size() && in[at] >= '0' && in[at] <= '9') at++;
    return at > start;
  }

  bool numberValue(std::string* out) {
    const size_t start = at;
    take('-');
    if (take('0')) {
      if (at < in.size() && in[at] >= '0' && in[at] <= '9') return false;
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    *out = in.substr(start, at - start);
    return true;
  }

  bool value(JsonValue* v) {
    if (take('[')) {
      v->kind = JsonValue::ARRAY;
      if (take(']')) return true;
      do {
        std::string item;
        if (!stringValue(&item)) return false;
        v->items.push_back(std::move(item));
      } while (take(','));
      return take(']');
    }
    if (at < in.size() && in[at] == '"') {
      v->kind = JsonValue::STRING;
      return stringValue(&v->text);
    }
    if (in.substr(at, 4) == "null") {
      v->kind = JsonValue::NULL_VALUE;
      at += 4;
      return true;
    }
    v->kind = JsonValue::NUMBER;
    return numberValue(&v->text);
  }

  bool object(Members* members) {
    if (!take('{')) return false;
    if (take('}')) return true;
    do {
      std::string name;
      JsonValue v{};
      if (!stringValue(&name) || !take(':') || !value(&v)) return false;
      members->emplace_back(std::move(name), std::move(v));
    } while (take(','));
    return take('}');
  }
};

// The FILE of the command line as JSON shows it: its characters, and U+FFFD for each byte that starts
// none.
std::string shownFile(std::string_view file) {
  std::string out;
  for (size_t at = 0; at < file.size();) {
    const PlainCharacter c = plainUtf8At(file, at);
    out += c.codepoint < 0 ? std::string("\xEF\xBF\xBD") : std::string(file.substr(at, c.length));
    at += c.length;
  }
  return out;
}

// Bytes 1-7 of the header: digits with blanks around them, or no number.
JsonValue number(const std::string& record) {
  std::string digits = record.substr(1, 7);
  digits.erase(0, digits.find_first_not_of(' '));
  digits.erase(digits.find_last_not_of(' ') + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return {JsonValue::NULL_VALUE, "", {}};
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return {JsonValue::NUMBER, digits, {}};
}

// Lines as glyphs, each ended by a line feed.
std::string joined(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; i++) out += plainGlyphs(lines[i]) + "\n";
  return out;
}

// The members a record's object holds, its links as the object gives them.
Members expected(const FuzzMatches& m, size_t index, const ReadLinks& links) {
  const std::string& record = m.records[index];
  const JsonValue none{JsonValue::NULL_VALUE, "", {}};
  Members members = {
      {"board", m.inBase ? jsonString(plainGlyphs(m.conference.boardName)) : none},
      {"conference", m.inBase ? jsonString(plainGlyphs(m.conference.name)) : none},
      {"file", jsonString(m.inBase ? plainGlyphs(m.file) : shownFile(m.file))},
      {"offset", {JsonValue::NUMBER, std::to_string(m.offsets[index]), {}}},
      {"number", number(record)},
      {"date", jsonString(plainGlyphs(plainField(record, HEADER_DATE)))},
      {"time", jsonString(plainGlyphs(plainField(record, HEADER_TIME)))},
      {"from", jsonString(plainGlyphs(plainField(record, HEADER_FROM)))},
      {"to", jsonString(plainGlyphs(plainField(record, HEADER_TO)))},
      {"subject", jsonString(plainGlyphs(plainField(record, HEADER_SUBJECT)))},
      {"message_id", jsonString(links.id)},
      {"in_reply_to", links.inReplyTo.empty() ? none : jsonString(links.inReplyTo)},
      {"references", {JsonValue::ARRAY, "", links.references}},
  };
  // The text without its kludges, tear and origin lines; they, each a string, in a member of their own.
  const PlainTextParts parts = plainTextParts(record);
  if (m.withText) members.emplace_back("text", jsonString(joined(parts.lines, parts.start, parts.tail)));
  if (m.withKludges) {
    JsonValue kludges{JsonValue::ARRAY, "", {}};
    for (size_t i = 0; i < parts.lines.size(); i++)
      if (i < parts.start || (i >= parts.tail && !parts.lines[i].empty())) kludges.items.push_back(plainGlyphs(parts.lines[i]));
    members.emplace_back("kludges", kludges);
  }
  return members;
}

// The links an object gives, which must be strings, null or arrays where the writer puts them.
ReadLinks linksOf(const Members& members) {
  ReadLinks links;
  for (const auto& [name, value] : members) {
    if (name == "message_id" && value.kind == JsonValue::STRING) links.id = value.text;
    if (name == "in_reply_to" && value.kind == JsonValue::STRING) links.inReplyTo = value.text;
    if (name == "references" && value.kind == JsonValue::ARRAY) links.references = value.items;
  }
  return links;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzMatches m = readFuzzMatches(data, size);
  const std::vector<MessageLinks> links = m.links();
  std::string out;
  for (size_t i = 0; i < m.records.size(); i++) appendJson(out, m.match(i, &links[i]), {m.withText, m.withKludges});
  std::vector<ReadLinks> read;
  FUZZ_CHECK(plainIsUtf8(out));
  size_t start = 0;
  for (size_t i = 0; i < m.records.size(); i++) {
    const size_t end = out.find('\n', start);
    FUZZ_CHECK(end != std::string::npos);
    JsonReader reader{std::string_view(out).substr(start, end - start)};
    Members members;
    FUZZ_CHECK(reader.object(&members) && reader.at == reader.in.size());
    read.push_back(linksOf(members));
    FUZZ_CHECK(members == expected(m, i, read.back()));
    start = end + 1;
  }
  FUZZ_CHECK(start == out.size());
  checkReadLinks(m, read);
  return 0;
}
