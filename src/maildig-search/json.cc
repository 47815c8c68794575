// Writing the JSON objects of matches.
#include "json.h"

#include <cstdio>

#include "qwk/cp437text.h"
#include "qwk/headerfields.h"
#include "qwk/kludges.h"
#include "threads.h"

namespace {

void appendCp437String(std::string& out, std::string_view cp437) {
  std::string utf8;
  appendUtf8(utf8, cp437);
  appendJsonString(out, utf8);
}

// Decides on the comma from the last byte of out: only an object just opened ends in '{', as each
// value written here ends in a quote, a digit, ']' or the l of null. So out must not be empty, and
// the name, copied unescaped, must need no escaping.
void appendMember(std::string& out, const char* name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

// A null pointer gives null, while a name that is there but empty gives "".
void appendNameOrNull(std::string& out, const char* name, const std::string* cp437) {
  appendMember(out, name);
  if (cp437 == nullptr) out += "null";
  else appendCp437String(out, *cp437);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // No step in the loop header: decodeUtf8 moves pos past what it read, and start keeps where that
  // began.
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t start = pos;
    const int32_t c = decodeUtf8(utf8, pos);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      // Valid text goes out as the bytes it came in, not encoded again.
      out.append(utf8.substr(start, pos - start));
    }
  }
  out += '"';
}

void appendJson(std::string& out, const MatchRecord& m, JsonParts parts) {
  out += '{';
  appendNameOrNull(out, "board", m.conference != nullptr ? &m.conference->boardName : nullptr);
  appendNameOrNull(out, "conference", m.conference != nullptr ? &m.conference->name : nullptr);
  appendMember(out, "file");
  // A path from config.qwk is in code page 437; FILE is the shell's, taken as UTF-8.
  if (m.conference != nullptr) appendCp437String(out, m.file);
  else appendJsonString(out, m.file);
  appendMember(out, "offset");
  out += std::to_string(m.offset);
  appendMember(out, "number");
  // A negative number stands for none and is written as null.
  const int64_t number = messageNumber(m.header);
  out += number < 0 ? "null" : std::to_string(number);
  const struct {
    const char* name;
    HeaderField field;
  } fields[] = {
      {"date", HEADER_DATE}, {"time", HEADER_TIME},       {"from", HEADER_FROM},
      {"to", HEADER_TO},     {"subject", HEADER_SUBJECT},
  };
  for (const auto& [name, field] : fields) {
    appendMember(out, name);
    appendCp437String(out, headerField(m.header, field));
  }
  appendMember(out, "message_id");
  appendJsonString(out, m.links->id);
  appendMember(out, "in_reply_to");
  if (m.links->inReplyTo.empty()) out += "null";
  else appendJsonString(out, m.links->inReplyTo);
  appendMember(out, "references");
  out += '[';
  for (const std::string& id : m.links->references) {
    if (out.back() != '[') out += ',';
    appendJsonString(out, id);
  }
  out += ']';

  const std::vector<std::string_view> lines = textLines(m.text);
  const KludgeLines kludges = findKludgeLines(lines);
  if (parts.text) {
    std::string text;
    for (size_t i = kludges.start; i < kludges.tail; i++) {
      appendUtf8(text, lines[i]);
      text += '\n';
    }
    appendMember(out, "text");
    appendJsonString(out, text);
  }
  if (parts.kludges) {
    appendMember(out, "kludges");
    out += '[';
    for (size_t i = 0; i < lines.size(); i++) {
      // Empty lines outside the text are dropped; those inside it were kept above.
      if ((i >= kludges.start && i < kludges.tail) || lines[i].empty()) continue;
      if (out.back() != '[') out += ',';
      appendCp437String(out, lines[i]);
    }
    out += ']';
  }
  // The only raw line feed of the object, as appendJsonString escapes those within strings.
  out += "}\n";
}
