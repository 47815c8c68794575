// The keys of a conference file's messages as hashes with the place of each record, so that a key is
// compared in full only against the records whose hash it shares; appends buffered in small pieces.
#include "conferencefile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/readat.h"
#include "messages.h"

namespace {

// A piece of this size or larger is never held back: write() passes it straight to the
// replacement.
constexpr size_t PENDING_LIMIT = 1 << 14;  // bytes kept before they are written, per file
constexpr size_t COPY_CHUNK = 1 << 20;

uint64_t hashOf(const std::string& key) { return std::hash<std::string>{}(key); }

bool readWhole(int fd, uint8_t* out, size_t n, uint64_t offset) {
  return readAt(fd, out, n, static_cast<int64_t>(offset)) == n;
}

}  // namespace

ConferenceFile::~ConferenceFile() { abandon(); }

// Only the READY return for an existing file sets recordsEnd_; after DAMAGED the keys read so far
// are in the table, but the end of the records is not known.
ConferenceFile::Opened ConferenceFile::open(const std::string& path, uint64_t& damageAt, std::string& problem) {
  path_ = path;
  const ReadStatus status = openForReading(path, false, oldFd_, oldSize_, problem);
  if (status == ReadStatus::MISSING) return Opened::READY;
  if (status == ReadStatus::FAILED) return Opened::FAILED;
  FileSource source(oldFd_);
  bool damaged = false;
  RecordReader reader(source, oldSize_, false, [&](const Damage& d) {
    // Later damage must not overwrite the offset of the first.
    if (!damaged) damageAt = d.offset;
    damaged = true;
  });
  while (reader.next()) insert(hashOf(messageKey(reader.header())), reader.offset());
  if (reader.failed()) {
    problem = path + ": " + reader.problem();
    return Opened::FAILED;
  }
  if (damaged) return Opened::DAMAGED;
  // Records fill whole blocks, and the reader found no damage: the part of a block at the end is padding.
  recordsEnd_ = oldSize_ - oldSize_ % BLOCK_SIZE;
  return Opened::READY;
}

// Open addressing with linear probing. The size starts at 64 and doubles, so it stays a power of
// two and the mask can stand for a modulo. At most half the slots are filled, so a probe always
// meets a free one: the 33rd key gives 66 > 64 and grows the table to 128.
void ConferenceFile::insert(uint64_t hash, uint64_t offset) {
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old) {
      if (s.offsetPlusOne != 0) insert(s.hash, s.offsetPlusOne - 1);
    }
  }
  size_t i = hash & (slots_.size() - 1);
  while (slots_[i].offsetPlusOne != 0) i = (i + 1) & (slots_.size() - 1);
  // The offset is stored plus one because 0 marks a free slot, and a record may start at offset 0.
  slots_[i] = {hash, offset + 1};
  used_++;
}

bool ConferenceFile::sameKeyAt(uint64_t offset, const std::string& key) {
  uint8_t header[BLOCK_SIZE];
  // Offsets from written_ on are still in memory: with written_ at 4096, offset 4992 is byte 896
  // of pending_.
  if (started_ && offset >= written_) {
    const uint64_t at = offset - written_;
    if (at + BLOCK_SIZE > pending_.size()) return false;
    memcpy(header, pending_.data() + at, BLOCK_SIZE);
  } else if (!readWhole(started_ ? replacement_.fd() : oldFd_, header, BLOCK_SIZE, offset)) {
    // A header that cannot be read back is taken for another message: the new one is kept.
    return false;
  }
  return messageKey(header) == key;
}

// A new key is entered at once, at the offset where the next write() will put its bytes. The
// record must therefore be appended before another header is asked about, or later offsets would
// point at the wrong record.
bool ConferenceFile::isNew(const uint8_t* header) {
  const std::string key = messageKey(header);
  const uint64_t hash = hashOf(key);
  // An empty table has no slot to probe, and its size minus one would be no valid mask.
  for (size_t i = slots_.empty() ? 0 : hash & (slots_.size() - 1); !slots_.empty() && slots_[i].offsetPlusOne != 0;
       i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].hash == hash && sameKeyAt(slots_[i].offsetPlusOne - 1, key)) return false;
  }
  insert(hash, (started_ ? written_ + pending_.size() : recordsEnd_));
  return true;
}

// The first call copies the old records, without the padding after them, to the replacement. They
// keep their offsets, so the table stays valid.
bool ConferenceFile::write(std::string_view bytes, Progress* progress, std::string& problem) {
  if (!started_) {
    if (!replacement_.begin(path_, problem)) return false;
    std::string chunk;
    for (uint64_t at = 0; at < recordsEnd_; at += chunk.size()) {
      chunk.resize(static_cast<size_t>(std::min<uint64_t>(COPY_CHUNK, recordsEnd_ - at)));
      if (!readWhole(oldFd_, reinterpret_cast<uint8_t*>(chunk.data()), chunk.size(), at)) {
        problem = systemProblem(path_);
        replacement_.abandon();
        return false;
      }
      if (!replacement_.write(chunk, progress, problem)) return false;
    }
    close(oldFd_);
    oldFd_ = -1;
    written_ = recordsEnd_;
    started_ = true;
  }
  // Flushing first keeps the bytes in order: 10000 pending and 7000 more exceed 16384, so the
  // 10000 go out before the 7000 are kept.
  if (pending_.size() + bytes.size() > PENDING_LIMIT && !flush(problem)) return false;
  if (bytes.size() >= PENDING_LIMIT) {
    if (!replacement_.write(bytes, nullptr, problem)) return false;
    written_ += bytes.size();
    return true;
  }
  pending_.append(bytes);
  return true;
}

bool ConferenceFile::flush(std::string& problem) {
  if (!replacement_.write(pending_, nullptr, problem)) return false;
  // What pending_ loses written_ gains, so their sum, the offset of the next record, is unchanged.
  written_ += pending_.size();
  pending_.clear();
  return true;
}

// Without a write() the old file stays as it is and its directory is not added to `changed`.
bool ConferenceFile::commit(std::set<std::string>& changed, std::string& problem) {
  if (!started_) {
    abandon();
    return true;
  }
  if (!flush(problem) || !replacement_.commit(problem)) return false;
  started_ = false;
  changed.insert(parentOf(path_));
  return true;
}

void ConferenceFile::abandon() {
  replacement_.abandon();
  if (oldFd_ >= 0) close(oldFd_);
  oldFd_ = -1;
}
