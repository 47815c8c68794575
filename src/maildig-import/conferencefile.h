// A conference file that an import adds messages to: the keys of the messages it holds, and the new
// records, written after a copy of the old ones into a file beside it that replaces it at the end.
// A tail of padding shorter than a block (blanks, NULs, 0x1A, as DOS tools leave) is not copied, so
// that the new records start on the block grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

class Progress;

class ConferenceFile {
 public:
  ConferenceFile() = default;
  ~ConferenceFile();
  ConferenceFile(const ConferenceFile&) = delete;
  ConferenceFile& operator=(const ConferenceFile&) = delete;

  enum class Opened { READY, DAMAGED, FAILED };
  // Reads the keys of the messages of the file at `path` (none when it does not exist), keeping a hash
  // and the record's offset for each. DAMAGED, with the offset of the first part that holds no whole record in `damageAt`,
  // when the file is not all records; FAILED, with `problem` set, when it cannot be read.
  Opened open(const std::string& path, uint64_t& damageAt, std::string& problem);
  uint64_t oldSize() const { return oldSize_; }

  // Whether the message of this header is new to the file; a new one's key is taken in, and the caller
  // then appends its record with write().
  bool isNew(const uint8_t* header);

  // Appends bytes of records. The first write starts the file beside and copies the old records into it.
  bool write(std::string_view bytes, Progress* progress, std::string& problem);

  // Puts the new contents in the file's place; nothing is done when nothing was written. Returns whether
  // the file's directory gained an entry in `changed`, and false with `problem` set on a failure.
  bool commit(std::set<std::string>& changed, std::string& problem);
  // Drops what was written: the file stays as it was.
  void abandon();

 private:
  bool flush(std::string& problem);
  bool sameKeyAt(uint64_t offset, const std::string& key);

  struct Slot {
    uint64_t hash;
    uint64_t offsetPlusOne;  // 0: an empty slot
  };
  void insert(uint64_t hash, uint64_t offset);

  std::string path_;
  int oldFd_ = -1;         // until the copy is made, to read the headers of old records back
  uint64_t oldSize_ = 0;
  uint64_t recordsEnd_ = 0;  // the old file less its padding tail: what the copy keeps
  FileReplacement replacement_;
  bool started_ = false;
  uint64_t written_ = 0;   // bytes in the file beside
  std::string pending_;    // bytes not written yet, after written_
  std::vector<Slot> slots_;
  size_t used_ = 0;
};
