// Reading CONTROL.DAT in the layouts that packets of different BBS programs use.
#include "packet/control.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

namespace {

constexpr size_t LINE_BOARD_NAME = 0;
constexpr size_t LINE_PACKET_ID = 4;
constexpr size_t LINE_CONFERENCE_COUNT = 10;  // the number of conferences minus 1
constexpr size_t FIRST_CONFERENCE_LINE = 11;
constexpr uint32_t MAX_CONFERENCE_NUMBER = 65535;  // the 16 bits of a header's conference field
constexpr size_t PACKET_ID_WIDTH = 8;

std::string sanitiseId(std::string_view text) {
  std::string id;
  for (char c : text) {
    if (id.size() == PACKET_ID_WIDTH) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ') c = '_';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') id.push_back(c);
  }
  for (char c : id) {
    if (c != '_' && c != '-') return id;
  }
  return {};
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  // A 0x1A byte ends a DOS text file.
  const size_t eof = text.find('\x1A');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<uint32_t> readNumber(std::string_view line, uint32_t limit) {
  line = trim(line);
  if (line.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

bool parseControl(std::string_view text, ControlFile& control, std::string& problem) {
  const std::vector<std::string_view> lines = splitLines(text);
  control = {};
  if (lines.size() > LINE_BOARD_NAME) control.boardName = trim(lines[LINE_BOARD_NAME]);
  if (lines.size() > LINE_PACKET_ID) {
    const std::string_view line = lines[LINE_PACKET_ID];
    const size_t comma = line.find(',');
    if (comma != std::string_view::npos) control.packetId = trim(line.substr(comma + 1));
  }
  const std::optional<uint32_t> last = lines.size() > LINE_CONFERENCE_COUNT
                                           ? readNumber(lines[LINE_CONFERENCE_COUNT], MAX_CONFERENCE_NUMBER)
                                           : std::nullopt;
  if (!last) {
    problem = "CONTROL.DAT has no number of conferences on line 11";
    return false;
  }
  const size_t count = *last + 1;
  const auto list = std::span(lines).subspan(std::min(FIRST_CONFERENCE_LINE, lines.size()));
  const auto number = [&](size_t i) {
    return i < list.size() ? readNumber(list[i], MAX_CONFERENCE_NUMBER) : std::nullopt;
  };

  // A mark for every number a conference can have: a list of any length is checked in one pass.
  std::vector<bool> seen(MAX_CONFERENCE_NUMBER + 1);
  const auto add = [&](uint32_t n, std::string_view name) {
    if (seen[n]) return;
    seen[n] = true;
    control.conferences.push_back({static_cast<uint16_t>(n), std::string(trim(name))});
  };
  // A list of pairs has number lines at its first and third lines; names alone, where the first name
  // could be a number, would need a number for the third name as well.
  const bool pairs = number(0) && (count == 1 || number(2));
  if (pairs) {
    for (size_t i = 0; i < count && number(2 * i); i++) {
      add(*number(2 * i), 2 * i + 1 < list.size() ? list[2 * i + 1] : std::string_view());
    }
  } else {
    for (size_t i = 0; i < count && i < list.size(); i++) add(static_cast<uint32_t>(i), list[i]);
  }
  return true;
}

std::string packetDirectory(std::string_view packetId, std::string_view packetPath) {
  std::string id = sanitiseId(packetId);
  if (id.empty()) {
    while (!packetPath.empty() && packetPath.back() == '/') packetPath.remove_suffix(1);
    std::string_view name = packetPath.substr(packetPath.find_last_of('/') + 1);
    id = sanitiseId(name.substr(0, name.find('.')));
  }
  return id.empty() ? "PACKET" : id;
}

std::string conferenceFileName(uint16_t number) {
  char name[16];
  snprintf(name, sizeof name, "C%04u.MSG", number);
  return name;
}
