// Matches made from the fuzz input.
#include "fuzzmatches.h"

#include <unistd.h>

#include <algorithm>

#include "config/config.h"
#include "fuzzfile.h"

#include "search/record.h"

namespace {

// Consumes the fuzz input front to back through one cursor: a flag byte, four NUL-ended fields,
// then records padded to whole blocks so that their offsets hold when they are laid end to end.
// FuzzMatches owns all of it, and match hands out pointers into its records, board and conference,
// so it must stay alive and in place while a match is used. links lays the same records into a
// memory file and has the program index it. plainField and plainText read a record back for
// comparison with an export.
constexpr size_t MOST_RECORDS = 4;

// The bytes up to the next NUL, which is passed over, or to the end.
std::string nextField(const uint8_t* data, size_t size, size_t& at) {
  const size_t start = at;
  while (at < size && data[at] != 0) at++;
  std::string field(reinterpret_cast<const char*>(data + start), at - start);
  if (at < size) at++;
  return field;
}

// As much of the value as a field of config.qwk of `width` bytes, its NUL among them, holds.
std::string entryField(size_t width, const std::string& value) { return value.substr(0, width - 1); }

}  // namespace

MatchRecord FuzzMatches::match(size_t index, const MessageLinks* links) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(records[index].data());
  return {inBase ? &conference : nullptr, file, offsets[index], bytes, bytes + BLOCK_SIZE, links};
}

std::vector<MessageLinks> FuzzMatches::links() const {
  std::string bytes;
  for (const std::string& record : records) bytes += record.substr(0, record.size() - 1);  // without the NUL
  const int fd = memoryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ConferenceIndex index;
  buildConferenceIndex(fd, &index);
  ConferenceLinks conferenceLinks(fd, index, inBase ? idPlaceOf(conference) : idPlaceOfFile(fd, file));
  std::vector<MessageLinks> out;
  for (size_t i = 0; i < records.size(); i++) {
    const auto* record = reinterpret_cast<const uint8_t*>(records[i].data());
    out.push_back(conferenceLinks.linksOf(offsets[i], record, record + BLOCK_SIZE));
  }
  close(fd);
  return out;
}

FuzzMatches readFuzzMatches(const uint8_t* data, size_t size) {
  FuzzMatches m{};
  size_t at = 0;
  const uint8_t flags = size > 0 ? data[at++] : 0;
  m.inBase = (flags & 1) != 0;
  m.withText = (flags & 2) != 0;
  m.withKludges = (flags & 4) != 0;
  m.conference.boardId = entryField(sizeof BoardEntry::boardDirectory, nextField(data, size, at));
  m.conference.boardName = entryField(sizeof BoardEntry::boardName, nextField(data, size, at));
  m.conference.name = entryField(sizeof ConferenceEntry::description, nextField(data, size, at));
  m.file = nextField(data, size, at);
  m.conference.file = entryField(sizeof ConferenceEntry::fileName, m.file);
  int64_t offset = 0;
  do {
    const size_t headerSize = std::min<size_t>(BLOCK_SIZE, size - at);
    std::string record(reinterpret_cast<const char*>(data + at), headerSize);
    record.resize(BLOCK_SIZE, ' ');
    at += headerSize;
    std::string text = nextField(data, size, at);
    text.resize(std::min<size_t>(text.size(), MAX_TEXT_BLOCKS * BLOCK_SIZE));
    text.resize((text.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE, ' ');
    setBlockCount(reinterpret_cast<uint8_t*>(record.data()), static_cast<int64_t>(text.size() / BLOCK_SIZE) + 1);
    record += text;
    m.offsets.push_back(offset);
    offset += static_cast<int64_t>(record.size());
    record += '\0';
    m.records.push_back(record);
  } while (at < size && m.records.size() < MOST_RECORDS);
  return m;
}

std::string plainField(const std::string& record, HeaderField field) {
  std::string value = record.substr(static_cast<size_t>(field.offset), static_cast<size_t>(field.width));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
  return value;
}

std::string plainText(const std::string& record) {
  std::string text = record.substr(BLOCK_SIZE);
  // Needs a NUL after the header, as readFuzzMatches leaves one; without it find gives npos and
  // resize throws.
  text.resize(text.find('\0'));
  // For a text of blanks only, npos + 1 wraps to 0 and everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
