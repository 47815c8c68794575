// The append of new records to a conference file, its rollback, and the keys of its messages.
#include "conferencefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/readat.h"
#include "packet/messages.h"
#include "qwk/conferencereader.h"

namespace {

constexpr size_t PENDING_LIMIT = 1 << 14;  // bytes kept before they are written, per file
constexpr size_t KEY_RUN = 1 << 18;        // keys read from a file that are sorted together: 4 MiB

}  // namespace

ConferenceFile::~ConferenceFile() {
  replacement_.abandon();
  if (fd_ >= 0) close(fd_);
}

ConferenceFile::Opened ConferenceFile::open(const std::string& path, KeyStore& store, std::vector<std::string>& notes,
                                            uint64_t& damageAt, std::string& problem) {
  path_ = path;
  store_ = &store;
  if (!store.lookUp(path, stored_, problem)) return storeFailure();
  // Non-blocking, so that a FIFO in the file's place cannot hold the open up.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0 && errno == ENOENT) {
    // A file that is gone takes its keys with it; the new one is written whole.
    if (stored_.known && !store.dropKeys(stored_.id, 0, problem)) return storeFailure();
    return Opened::READY;
  }
  struct stat status;
  if ((fd_ < 0 && errno == EISDIR) || (fd_ >= 0 && fstat(fd_, &status) == 0 && !S_ISREG(status.st_mode))) {
    problem = path + ": not a regular file";
    return Opened::FAILED;
  }
  FileMarks marks;
  if (fd_ < 0 || !fileMarks(fd_, marks)) {
    problem = systemProblem(path);
    return Opened::FAILED;
  }
  existed_ = true;
  size_ = marks.length;
  if (stored_.known && stored_.rollback >= 0 && static_cast<uint64_t>(stored_.rollback) <= size_) {
    // An import was cut off after it began to append: what it appended goes.
    recordsEnd_ = static_cast<uint64_t>(stored_.rollback);
    if (size_ > recordsEnd_) {
      if (ftruncate(fd_, static_cast<off_t>(recordsEnd_)) != 0 || fsync(fd_) != 0) {
        problem = systemProblem("cutting back " + path);
        return Opened::FAILED;
      }
      notes.push_back(path + ": an import into it was interrupted; it was cut back to the " +
                      std::to_string(recordsEnd_) + " bytes that the last whole import left");
      size_ = recordsEnd_;
    }
    if (!store.dropKeys(stored_.id, recordsEnd_, problem)) return storeFailure();
  } else if (stored_.known && stored_.rollback < 0 && stored_.marks == marks) {
    recordsEnd_ = size_ - size_ % BLOCK_SIZE;
  } else {
    const char* why = !stored_.known ? "the store had none of them"
                      : stored_.rollback >= 0 ? "it is shorter than an interrupted import left it"
                                              : "it changed since the last import";
    const Opened opened = readKeys(notes, why, damageAt, problem);
    if (opened != Opened::READY) return opened;
  }
  if (!store.setRollback(stored_.id, static_cast<int64_t>(recordsEnd_), problem)) return storeFailure();
  written_ = recordsEnd_;
  return Opened::READY;
}

ConferenceFile::Opened ConferenceFile::readKeys(std::vector<std::string>& notes, const char* why, uint64_t& damageAt,
                                                std::string& problem) {
  // Marks that no file has, until the keys are whole and the import's end records the file's own: a
  // store committed before then never vouches for keys read in part.
  const FileMarks none;
  if (stored_.known) {
    if (!store_->dropKeys(stored_.id, 0, problem) || !store_->setMarks(stored_.id, none, problem))
      return storeFailure();
  } else if (!store_->addFile(path_, none, stored_, problem)) {
    return storeFailure();
  }
  ConferenceReader reader(fd_, size_);
  uint64_t records = 0;
  // The keys go into the store in runs sorted by hash, each a sweep along its pages rather than a
  // page sought at random for every key.
  std::vector<std::pair<int64_t, uint64_t>> run;
  run.reserve(KEY_RUN);
  const auto addRun = [&] {
    std::sort(run.begin(), run.end());
    for (const auto& [hash, offset] : run) {
      if (!store_->addKey(stored_.id, hash, offset, problem)) return false;
    }
    run.clear();
    return true;
  };
  while (reader.next()) {
    if (reader.end() > size_) {
      damageAt = reader.offset();
      return Opened::DAMAGED;
    }
    run.emplace_back(keyHash(messageKey(reader.header())), reader.offset());
    if (run.size() == KEY_RUN && !addRun()) return storeFailure();
    records++;
  }
  if (!addRun()) return storeFailure();
  if (reader.error() != 0) {
    errno = reader.error();
    problem = systemProblem(path_);
    return Opened::FAILED;
  }
  recordsEnd_ = size_ - reader.tail();
  uint8_t tail[BLOCK_SIZE];
  if (reader.tail() > 0) {
    const size_t n = static_cast<size_t>(reader.tail());
    if (readAt(fd_, tail, n, static_cast<int64_t>(recordsEnd_)) != n || !isPadding(tail, n)) {
      damageAt = recordsEnd_;
      return Opened::DAMAGED;
    }
  }
  notes.push_back(path_ + ": the keys of its " + std::to_string(records) + " messages were read from the file (" +
                  why + ")");
  return Opened::READY;
}

bool ConferenceFile::sameKeyAt(uint64_t offset, const std::string& key) {
  uint8_t header[BLOCK_SIZE];
  if (offset % BLOCK_SIZE != 0) return false;
  if (offset >= written_) {
    const uint64_t at = offset - written_;
    if (at + BLOCK_SIZE > pending_.size()) return false;
    memcpy(header, pending_.data() + at, BLOCK_SIZE);
  } else {
    const int fd = existed_ ? fd_ : replacement_.fd();
    // A header that cannot be read back is taken for another message: the new one is kept.
    if (fd < 0 || readAt(fd, header, BLOCK_SIZE, static_cast<int64_t>(offset)) != BLOCK_SIZE) return false;
  }
  return messageKey(header) == key;
}

ConferenceFile::Presence ConferenceFile::find(const uint8_t* header, std::string& problem) {
  key_ = messageKey(header);
  if (!stored_.known) return Presence::NEW;
  if (!store_->offsetsOf(stored_.id, keyHash(key_), offsets_, problem)) {
    failInStore();
    return Presence::FAILED;
  }
  for (const uint64_t offset : offsets_) {
    if (sameKeyAt(offset, key_)) return Presence::PRESENT;
  }
  return Presence::NEW;
}

bool ConferenceFile::append(std::string_view bytes, std::string& problem) {
  if (!started_) {
    if (existed_) {
      if (recordsEnd_ < size_ && ftruncate(fd_, static_cast<off_t>(recordsEnd_)) != 0) {
        problem = systemProblem("writing " + path_);
        return false;
      }
    } else {
      if (!replacement_.begin(path_, problem)) return false;
      FileMarks none;
      if (!stored_.known && !store_->addFile(path_, none, stored_, problem)) return failInStore();
    }
    started_ = true;
  }
  if (!key_.empty()) {
    if (!store_->addKey(stored_.id, keyHash(key_), written_ + pending_.size(), problem)) return failInStore();
    key_.clear();
  }
  if (pending_.size() + bytes.size() > PENDING_LIMIT && !flush(problem)) return false;
  if (bytes.size() >= PENDING_LIMIT) {
    pending_ = bytes;
    return flush(problem);
  }
  pending_.append(bytes);
  return true;
}

bool ConferenceFile::flush(std::string& problem) {
  if (existed_) {
    std::string_view data = pending_;
    for (uint64_t at = written_; !data.empty();) {
      const ssize_t n = pwrite(fd_, data.data(), data.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = systemProblem("writing " + path_);
        return false;
      }
      data.remove_prefix(static_cast<size_t>(n));
      at += static_cast<uint64_t>(n);
    }
  } else if (!replacement_.write(pending_, problem)) {
    return false;
  }
  written_ += pending_.size();
  pending_.clear();
  return true;
}

bool ConferenceFile::finish(std::string& problem) {
  if (!started_) {
    if (!existed_) return true;
    // Nothing new: the file is as it was, and its marks say so from now on.
    FileMarks marks;
    if (!fileMarks(fd_, marks)) {
      problem = systemProblem(path_);
      return false;
    }
    return recordMarks(marks, problem);
  }
  if (!flush(problem)) return false;
  const int fd = existed_ ? fd_ : replacement_.fd();
  FileMarks marks;
  if (fsync(fd) != 0 || !fileMarks(fd, marks)) {
    problem = systemProblem("writing " + path_);
    return false;
  }
  return recordMarks(marks, problem);
}

bool ConferenceFile::recordMarks(const FileMarks& marks, std::string& problem) {
  return store_->setMarks(stored_.id, marks, problem) || failInStore();
}

bool ConferenceFile::failInStore() {
  storeFailed_ = true;
  return false;
}

ConferenceFile::Opened ConferenceFile::storeFailure() {
  failInStore();
  return Opened::STORE_FAILED;
}

bool ConferenceFile::place(std::set<std::string>& changed, std::string& problem) {
  if (existed_ || !started_) return true;
  if (!replacement_.commit(problem)) return false;
  changed.insert(parentOf(path_));
  return true;
}

void ConferenceFile::cutBack() {
  if (!started_) return;
  started_ = false;
  pending_.clear();
  if (!existed_) {
    replacement_.abandon();
    return;
  }
  std::string ignored;
  if (ftruncate(fd_, static_cast<off_t>(recordsEnd_)) == 0 && fsync(fd_) == 0) {
    FileMarks marks;
    if (fileMarks(fd_, marks)) store_->setMarks(stored_.id, marks, ignored);
  }
  store_->dropKeys(stored_.id, recordsEnd_, ignored);
}
