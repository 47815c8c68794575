// A conference file that an import adds messages to. An existing file takes the new records at its end,
// in place: the length to cut it back to is committed to the store (keystore.h) before the first byte
// is appended, and the new length, with the keys of the new messages, once the records are on the disk,
// so that an import that finds the file longer than a committed rollback length cuts it back to it. A
// new file is written beside its place and renamed into it once the store has its keys. The keys of
// the messages present come from the store while the file is the one it recorded, else from the file
// itself, read again once by the program's rule (qwk/conferencereader.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "filewrites.h"
#include "keystore.h"

class ConferenceFile {
 public:
  ConferenceFile() = default;
  ~ConferenceFile();
  ConferenceFile(const ConferenceFile&) = delete;
  ConferenceFile& operator=(const ConferenceFile&) = delete;

  enum class Opened { READY, DAMAGED, FAILED, STORE_FAILED };
  // In the store's open transaction: finds the file at `path` (none when it does not exist), cuts back
  // what an interrupted import left, reads the keys again when the store does not know the file as it
  // is, and records the length to cut back to. What it did that the user should know is added to
  // `notes`. DAMAGED, with the offset of the first byte that holds no whole record in `damageAt`, when
  // the file does not end where a record ends (a tail of padding shorter than a block excepted); FAILED,
  // with `problem` set, when it cannot be read or cut back; STORE_FAILED when the store fails, which
  // ends the store's transaction for every file.
  Opened open(const std::string& path, KeyStore& store, std::vector<std::string>& notes, uint64_t& damageAt,
              std::string& problem);
  uint64_t oldSize() const { return recordsEnd_; }

  enum class Presence { NEW, PRESENT, FAILED };
  // Whether a call failed in the store rather than in the file: the store's transaction is then lost.
  bool storeFailed() const { return storeFailed_; }
  // In the store's transaction of the appends: whether the message of this header is in the file
  // already (or among the records this import added). The caller appends a NEW one with append().
  Presence find(const uint8_t* header, std::string& problem);

  // Appends the bytes of a record whose header was the last one found NEW; the first append cuts a
  // padding tail. The record's key goes into the store's transaction with its first bytes.
  bool append(std::string_view bytes, std::string& problem);

  // Writes what is still held and flushes the file to the disk, then records its new length and marks
  // in the store's transaction. False, with `problem` set, when it fails: the caller then cuts it back.
  bool finish(std::string& problem);
  // After the store's commit: a new file takes its place, and its directory is added to `changed`.
  bool place(std::set<std::string>& changed, std::string& problem);
  // Takes back what this import appended: the file is cut back to its old length (or a new one dropped)
  // and its new keys forgotten; the store keeps the rollback length when the cut fails.
  void cutBack();

 private:
  Opened readKeys(std::vector<std::string>& notes, const char* why, uint64_t& damageAt, std::string& problem);
  bool sameKeyAt(uint64_t offset, const std::string& key);
  bool flush(std::string& problem);
  bool recordMarks(const FileMarks& marks, std::string& problem);
  bool failInStore();
  Opened storeFailure();

  std::string path_;
  KeyStore* store_ = nullptr;
  StoredFile stored_;
  int fd_ = -1;               // the existing file, open for reading and appending
  bool existed_ = false;
  uint64_t size_ = 0;         // of the existing file when it was opened
  uint64_t recordsEnd_ = 0;   // where its records end: the length it is cut back to
  FileReplacement replacement_;  // a new file
  bool started_ = false;      // records were appended
  uint64_t written_ = 0;      // bytes of the file on the disk, from its start
  std::string pending_;       // bytes not written yet, after written_
  std::string key_;           // of the record found NEW last
  std::vector<uint64_t> offsets_;
  bool storeFailed_ = false;
};
