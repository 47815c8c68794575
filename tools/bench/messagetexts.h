// The message file that regexcandidates measures: mapped whole, its records found by the programs' own
// reader (qwk/conferencereader.h), and each message's text where it lies in the map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qwk/layout.h"

struct MessageRecord {
  uint64_t start;       // the header's offset in the file
  uint64_t end;         // where the record ends by its block count
  uint32_t textLength;  // the text after the header, up to its first NUL

  uint64_t textStart() const { return start + BLOCK_SIZE; }
  uint64_t textEnd() const { return textStart() + textLength; }
};

class MessageFile {
 public:
  MessageFile() = default;
  ~MessageFile();
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;

  // Maps the file and walks its records; false, with *error saying why, when it cannot. *walkSeconds
  // gets the time the walk took.
  bool open(const char* path, std::string* error, double* walkSeconds);

  const uint8_t* bytes() const { return bytes_; }
  uint64_t size() const { return size_; }
  const std::vector<MessageRecord>& records() const { return records_; }
  const uint8_t* text(size_t record) const { return bytes_ + records_[record].textStart(); }

 private:
  uint8_t* bytes_ = nullptr;
  uint64_t size_ = 0;
  std::vector<MessageRecord> records_;
};

// The record after the last of a chunk that starts at record `first`: whole records, as many as fit in
// `size` bytes, at least one. A whole-buffer search takes a chunk at a time, and no text straddles two.
size_t chunkEnd(const std::vector<MessageRecord>& records, size_t first, uint64_t size);

// `count` distinct words of 4 to 12 ASCII letters, as they occur in the texts, chosen by the seed among
// all that occur; none of them is picked by hand.
std::vector<std::string> pickWords(const MessageFile& file, uint64_t seed, int count);
