// The message file mapped and walked once, and the words chosen from its texts.
#include "messagetexts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "qwk/conferencereader.h"
#include "qwk/recordrule.h"
#include "random.h"

// Maps a message file read-only, notes where each record and its text lie, and draws sample words
// from the texts. A successful open comes first: it sets the map and the size and fills the record
// list, which chunkEnd cuts into runs of whole records and pickWords follows from text to text.
// Records hold offsets and lengths, not copies, so a text pointer is good only while the
// MessageFile lives, since its destructor unmaps the bytes.
MessageFile::~MessageFile() {
  if (bytes_ != nullptr) munmap(bytes_, size_);
}

bool MessageFile::open(const char* path, std::string* error, double* walkSeconds) {
  const int fd = ::open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  // Populated, so that the measures never wait for a page fault.
  void* map = size_ == 0 ? nullptr : mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (map == MAP_FAILED) {
    *error = std::strerror(errno);
    close(fd);
    return false;
  }
  bytes_ = static_cast<uint8_t*>(map);
  const auto started = std::chrono::steady_clock::now();
  ConferenceReader reader(fd, size_, MAX_TEXT_BLOCKS);
  while (reader.next()) {
    const void* nul = std::memchr(reader.text(), 0, reader.textSize());
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - reader.text())
                                         : reader.textSize();
    // The block count of a record may lead past the file's last byte, so its end is held to the
    // file size and a chunk's length stays within the map.
    records_.push_back({reader.offset(), std::min<uint64_t>(reader.end(), size_), static_cast<uint32_t>(length)});
  }
  *walkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int readError = reader.error();
  close(fd);
  if (readError != 0) {
    *error = std::strerror(readError);
    return false;
  }
  return true;
}

size_t chunkEnd(const std::vector<MessageRecord>& records, size_t first, uint64_t size) {
  // Starting past `first` gives a record larger than `size` a chunk of its own, so the caller's
  // loop moves on.
  size_t last = first + 1;
  while (last < records.size() && records[last].end - records[first].start <= size) ++last;
  return last;
}

std::vector<std::string> pickWords(const MessageFile& file, uint64_t seed, int count) {
  std::unordered_set<std::string_view> found;  // views into the map
  const auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (size_t i = 0; i < file.records().size(); ++i) {
    const uint8_t* text = file.text(i);
    const size_t length = file.records()[i].textLength;
    for (size_t at = 0; at < length;) {
      if (!letter(text[at])) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < length && letter(text[end])) ++end;
      // A longer run of letters is passed over whole, never cut down to 12.
      if (end - at >= 4 && end - at <= 12) found.emplace(reinterpret_cast<const char*>(text + at), end - at);
      at = end;
    }
  }
  std::vector<std::string> words(found.begin(), found.end());
  std::sort(words.begin(), words.end());  // so that the seed alone decides the choice
  Random random(seed);
  const size_t wanted = std::min(words.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < wanted; ++i) {
    // A partial shuffle: place i takes a word from i or later and is not touched again, so no word
    // is taken twice.
    std::swap(words[i], words[i + static_cast<size_t>(random.below(static_cast<int>(words.size() - i)))]);
  }
  words.resize(wanted);
  return words;
}
