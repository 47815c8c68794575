// Making the Message-IDs of messages.
#include "messageids.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "matchrecord.h"
#include "qwk/kludges.h"
#include "qwk/layout.h"

namespace {

constexpr size_t PLACE_NAME = 12;  // a DOS file name

// RFC 5322's atext but "=", which marks the bytes written as hex digits.
bool isIdCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("!#$%&'*+-/?^_`{|}~", c) != nullptr);
}

// The bytes as dot-atom text; with `dots`, a dot that stands between two other bytes, and not after
// another dot, stays as it is.
void appendIdText(std::string& out, std::string_view bytes, bool dots) {
  if (bytes.empty()) {
    out += '=';
    return;
  }
  for (size_t i = 0; i < bytes.size(); i++) {
    const char c = bytes[i];
    const bool dotKept = dots && c == '.' && i > 0 && i + 1 < bytes.size() && bytes[i - 1] != '.';
    if (isIdCharacter(c) || dotKept) {
      out += c;
      continue;
    }
    char hex[4];
    snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
    out += hex;
  }
}

// A number field that is no number holds a byte that is neither a digit nor a blank around them, or
// nothing: its text can never be a number's.
std::string_view numberText(const uint8_t* header) {
  return unpaddedField(header, HEADER_NUMBER, FieldPadding::BLANKS);
}

std::string placeName(std::string_view name) {
  std::string out(name.substr(0, PLACE_NAME));
  for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  return out;
}

}  // namespace

IdPlace idPlaceOf(const ConferenceDescription& conference) {
  return {placeName(conference.file), placeName(conference.boardId)};
}

IdPlace idPlaceOfFile(int fd, const std::string& path) {
  char link[64], real[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, real, sizeof real);
  std::string_view name = length > 0 && static_cast<size_t>(length) < sizeof real
                              ? std::string_view(real, static_cast<size_t>(length)) : std::string_view(path);
  const size_t slash = name.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::string_view directory = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
  const size_t before = directory.find_last_of("/\\");
  if (before != std::string_view::npos) directory.remove_prefix(before + 1);
  return {placeName(file), placeName(directory)};
}

std::string kludgeMessageId(std::string_view value) {
  std::string_view address, serial;
  if (!splitMessageId(value, &address, &serial)) return "";
  std::string id = "<";
  appendIdText(id, serial, false);
  id += '@';
  appendIdText(id, address, true);
  id += '>';
  return id.size() <= MAX_MESSAGE_ID ? id : "";
}

KludgeIds kludgeIdsOf(const uint8_t* text, bool* settled) {
  KludgeIds ids;
  bool msgid = false, reply = false;  // the first of each name counts
  const bool stopped = visitStartKludges(text, [&](const Kludge& kludge) {
    if (!msgid && isKludge(kludge, "MSGID")) msgid = true, ids.msgid = kludgeMessageId(kludge.value);
    if (!reply && isKludge(kludge, "REPLY")) reply = true, ids.reply = kludgeMessageId(kludge.value);
  });
  if (settled != nullptr) *settled = stopped;
  return ids;
}

std::string madeMessageId(const uint8_t* header, uint32_t ordinal, const IdPlace& place) {
  std::string id = "<";
  const int64_t number = messageNumber(header);
  appendIdText(id, number >= 0 ? std::to_string(number) : std::string(numberText(header)), false);
  for (const HeaderField field : {HEADER_DATE, HEADER_TIME, HEADER_FROM}) {
    id += '.';
    appendIdText(id, unpaddedField(header, field, FieldPadding::BLANKS_AND_NULS), false);
  }
  if (ordinal > 0) id += '.' + std::to_string(ordinal);
  id += '@';
  appendIdText(id, place.file, false);
  id += '.';
  appendIdText(id, place.board, false);
  // At most 7, 8, 5 and 25 bytes, and two names of 12, each byte as three characters: 234 in all.
  return id + ".invalid>";
}

uint64_t numberKey(const uint8_t* header) {
  const int64_t number = messageNumber(header);
  if (number >= 0) return static_cast<uint64_t>(number);
  // The bytes themselves, which are at most seven, with their count, apart from every number.
  const std::string_view bytes = numberText(header);
  uint64_t key = uint64_t{1} << 63 | static_cast<uint64_t>(bytes.size()) << 56;
  for (size_t i = 0; i < bytes.size(); i++) key |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return key;
}
