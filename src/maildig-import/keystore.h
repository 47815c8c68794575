// The import's store beside config.qwk: for each conference file it appends to, the length its last
// import left and the marks that tell whether the file is still that one, the length an import in
// progress cuts it back to, and a hash of the key of each message with the record's offset, so that an
// import finds the messages present without reading the base. A SQLite file, so that commits are
// atomic, its cache is bounded whatever its size, and other tools can read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

constexpr const char* STORE_NAME = "maildig-import.db";

// What tells one state of a file from another: its length, its inode, its modification time and a
// hash of its last bytes (fileMarks reads them).
struct FileMarks {
  uint64_t length = 0;
  uint64_t inode = 0;
  int64_t modified = 0;  // nanoseconds
  uint64_t tailHash = 0;
  bool operator==(const FileMarks&) const = default;
};

// The marks of the open file fd; false, with errno set, when it cannot be read.
bool fileMarks(int fd, FileMarks& marks);

// The 64-bit hash of a message key by which the store files it (FNV-1a, the same on every machine).
int64_t keyHash(const std::string& key);

// What the store holds of one conference file.
struct StoredFile {
  bool known = false;     // it has a row
  int64_t id = 0;
  FileMarks marks;        // as its last import left it
  int64_t rollback = -1;  // the length to cut it back to: an import was interrupted; -1 for none
};

class KeyStore {
 public:
  KeyStore() = default;
  ~KeyStore();
  KeyStore(const KeyStore&) = delete;
  KeyStore& operator=(const KeyStore&) = delete;

  // Opens the store at path, making it when it is missing. A file there that is no store of this
  // layout (another file, a damaged one, one of another version) is replaced by an empty store, and
  // `remade` says why; false, with `problem` set, when the store cannot be opened or made.
  bool open(const std::string& path, std::string& remade, std::string& problem);
  void close();

  // Whether the last failure was the store's damage: the caller may make it anew (remove()).
  bool damaged() const { return damaged_; }
  // Closes the store and removes its files.
  void remove();

  bool begin(std::string& problem);
  bool commit(std::string& problem);
  // Drops what the open transaction changed; nothing when none is open.
  void rollBack();

  bool lookUp(const std::string& path, StoredFile& file, std::string& problem);
  // Gives the file a row of its own, with these marks and no rollback, and its id in file.id.
  bool addFile(const std::string& path, const FileMarks& marks, StoredFile& file, std::string& problem);
  bool setMarks(int64_t id, const FileMarks& marks, std::string& problem);
  bool setRollback(int64_t id, int64_t rollback, std::string& problem);
  // Forgets the keys of the file's records at or after offset.
  bool dropKeys(int64_t id, uint64_t from, std::string& problem);
  bool addKey(int64_t id, int64_t hash, uint64_t offset, std::string& problem);
  // The offsets of the file's records whose keys have this hash, in `offsets`.
  bool offsetsOf(int64_t id, int64_t hash, std::vector<uint64_t>& offsets, std::string& problem);

 private:
  bool prepareAll(std::string& problem);
  bool fail(std::string& problem);
  bool step(sqlite3_stmt* statement, std::string& problem);

  std::string path_;
  sqlite3* db_ = nullptr;
  bool inTransaction_ = false;
  bool damaged_ = false;
  sqlite3_stmt* lookUp_ = nullptr;
  sqlite3_stmt* addFile_ = nullptr;
  sqlite3_stmt* setMarks_ = nullptr;
  sqlite3_stmt* setRollback_ = nullptr;
  sqlite3_stmt* dropKeys_ = nullptr;
  sqlite3_stmt* addKey_ = nullptr;
  sqlite3_stmt* offsetsOf_ = nullptr;
};
