// The store's tables and statements. Every change is made in a transaction that commits durably
// (synchronous FULL, a rollback journal), so that an import killed at any moment leaves the store as
// its last commit left it.
#include "keystore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/readat.h"

namespace {

// Equals the user_version that SCHEMA sets at its end. The two are raised together whenever a
// table changes: a store with any other number is deleted and made anew by open().
constexpr int LAYOUT_VERSION = 1;
// The pages kept in memory: the store's size never shows in the import's.
constexpr int CACHE_KIB = 4096;
// Small pages: the keys of a day's messages fall on pages of their own, each written whole, twice (the
// journal keeps its old contents), so the page is most of what an import writes beside its records.
constexpr int PAGE_SIZE = 1024;
// A file's last bytes that its marks hash.
constexpr size_t TAIL_BYTES = 4096;

// The keys table has no rowid, so its primary key is the table itself: finding the offsets of one
// file and hash is a short range read, while dropping by offset walks all of that file's keys,
// since hash stands before offset. A NULL rollback means that none is set.
const char SCHEMA[] =
    "CREATE TABLE files(\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  path TEXT NOT NULL UNIQUE,\n"
    "  length INTEGER NOT NULL,\n"
    "  inode INTEGER NOT NULL,\n"
    "  modified INTEGER NOT NULL,\n"
    "  tail_hash INTEGER NOT NULL,\n"
    "  rollback INTEGER\n"
    ");\n"
    "CREATE TABLE keys(\n"
    "  file INTEGER NOT NULL,\n"
    "  hash INTEGER NOT NULL,\n"
    "  offset INTEGER NOT NULL,\n"
    "  PRIMARY KEY (file, hash, offset)\n"
    ") WITHOUT ROWID;\n"
    "PRAGMA user_version = 1;\n";

// 64-bit FNV-1a; the multiplication wraps by design, and no bytes give the starting value. Its
// results are kept in the store, so a change here would make stored hashes stop matching.
uint64_t fnv1a(const uint8_t* bytes, size_t n) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < n; i++) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// Compares primary result codes only, which is why open() turns extended codes off.
bool isDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

}  // namespace

// Hashes only the file's end: of 10000 bytes it reads 4096 from offset 5904, of 100 bytes all from
// offset 0. On failure it returns false with errno set, and marks may be partly filled.
bool fileMarks(int fd, FileMarks& marks) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  marks.length = static_cast<uint64_t>(status.st_size);
  marks.inode = static_cast<uint64_t>(status.st_ino);
  // Nanoseconds since the epoch in one integer: 2 s and 5 ns become 2000000005.
  marks.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  uint8_t tail[TAIL_BYTES];
  const size_t want = static_cast<size_t>(std::min<uint64_t>(TAIL_BYTES, marks.length));
  // Cleared so that a short read that sets no error can be told from one that does.
  errno = 0;
  const size_t got = readAt(fd, tail, want, static_cast<int64_t>(marks.length - want));
  if (got < want) {
    // Cut short since its size was taken, without an error of its own.
    if (errno == 0) errno = EIO;
    return false;
  }
  marks.tailHash = fnv1a(tail, got);
  return true;
}

// SQLite's integers are signed, so the hash's bits are kept as they are and half of the hashes
// come out negative. Two different keys can share a hash; a match alone does not prove the keys
// equal.
int64_t keyHash(const std::string& key) {
  return static_cast<int64_t>(fnv1a(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
}

KeyStore::~KeyStore() { close(); }

// Returns false so that callers can return it directly. It reads the connection's latest error, so
// it must run before any further SQLite call on db_.
bool KeyStore::fail(std::string& problem) {
  const int code = db_ != nullptr ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
  damaged_ = damaged_ || isDamage(code);
  problem = path_ + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "cannot be opened");
  return false;
}

bool KeyStore::step(sqlite3_stmt* statement, std::string& problem) {
  const int code = sqlite3_step(statement);
  // The failure's text is read before the reset, which may replace it.
  const bool done = code == SQLITE_DONE || code == SQLITE_ROW || fail(problem);
  sqlite3_reset(statement);
  return done;
}

// Makes at most two attempts: a store that is damaged or of another layout is deleted, and the
// second attempt starts from an empty file. remade is set only when that happened. As problem may
// hold text from the first attempt even on success, only the return value tells the outcome.
bool KeyStore::open(const std::string& path, std::string& remade, std::string& problem) {
  path_ = path;
  for (int attempt = 0; attempt < 2; attempt++) {
    damaged_ = false;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      fail(problem);
      close();
      return false;
    }
    sqlite3_extended_result_codes(db_, 0);
    const std::string pragmas = "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL; PRAGMA cache_size = -" +
                                std::to_string(CACHE_KIB) + ";";
    sqlite3_stmt* version = nullptr;
    // Stays -1 if any of the calls below fails, which marks the store as unread.
    int layout = -1;
    bool empty = false;
    // Opening does not yet read the file, so damage first shows here. A new file has user_version
    // 0 and an empty schema; both are asked for, since tables beside version 0 are not a new
    // store.
    if (sqlite3_exec(db_, pragmas.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "SELECT (SELECT user_version FROM pragma_user_version), "
                                "(SELECT count(*) FROM sqlite_schema)", -1, &version, nullptr) == SQLITE_OK &&
        sqlite3_step(version) == SQLITE_ROW) {
      layout = sqlite3_column_int(version, 0);
      empty = sqlite3_column_int(version, 1) == 0;
    }
    sqlite3_finalize(version);
    // A lock or an I/O error says nothing against the contents, so the store is left on disk and
    // the error reported. Only damage goes on to the removal below.
    if (layout < 0 && !isDamage(sqlite3_errcode(db_))) {
      fail(problem);
      close();
      return false;
    }
    std::string why;
    if (layout < 0) {
      why = std::string("it was damaged (") + sqlite3_errmsg(db_) + ")";
    } else if (empty && layout == 0) {
      // The page size takes effect only before the first table is written, so it precedes SCHEMA.
      // Each statement commits by itself, with user_version last: a kill in between leaves tables
      // with version 0, which the next open() remakes as another layout.
      if (sqlite3_exec(db_, (std::string("PRAGMA page_size = ") + std::to_string(PAGE_SIZE) + ";" + SCHEMA).c_str(), nullptr,
                       nullptr, nullptr) != SQLITE_OK) {
        fail(problem);
        close();
        return false;
      }
    } else if (layout != LAYOUT_VERSION) {
      why = "it was of another layout (version " + std::to_string(layout) + ")";
    }
    if (why.empty() && prepareAll(problem)) return true;
    if (why.empty()) {
      // prepareAll has failed and filled problem; without damage the store is kept.
      if (!damaged_) {
        close();
        return false;
      }
      why = "it was damaged (" + problem + ")";
    }
    remade = why;
    remove();
  }
  problem = path + ": cannot be made anew";
  return false;
}

// The statements live until close(), which also finalizes those already prepared when a later one
// fails.
bool KeyStore::prepareAll(std::string& problem) {
  const struct {
    sqlite3_stmt** statement;
    const char* sql;
  } statements[] = {
      {&lookUp_, "SELECT id, length, inode, modified, tail_hash, rollback FROM files WHERE path = ?"},
      {&addFile_, "INSERT INTO files(path, length, inode, modified, tail_hash) VALUES (?, ?, ?, ?, ?)"},
      {&setMarks_, "UPDATE files SET length = ?, inode = ?, modified = ?, tail_hash = ?, rollback = NULL WHERE id = ?"},
      {&setRollback_, "UPDATE files SET rollback = ? WHERE id = ?"},
      {&dropKeys_, "DELETE FROM keys WHERE file = ? AND offset >= ?"},
      {&addKey_, "INSERT OR IGNORE INTO keys(file, hash, offset) VALUES (?, ?, ?)"},
      {&offsetsOf_, "SELECT offset FROM keys WHERE file = ? AND hash = ?"},
  };
  for (const auto& s : statements) {
    if (sqlite3_prepare_v2(db_, s.sql, -1, s.statement, nullptr) != SQLITE_OK) return fail(problem);
  }
  return true;
}

// Statements go first, because sqlite3_close refuses a connection that still has any. Nulling the
// pointers makes a repeated call harmless.
void KeyStore::close() {
  for (sqlite3_stmt** s : {&lookUp_, &addFile_, &setMarks_, &setRollback_, &dropKeys_, &addKey_, &offsetsOf_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
  inTransaction_ = false;
}

void KeyStore::remove() {
  close();
  // The journal must go with the store: left behind, it could be rolled back into the new file of
  // the same name.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path_ + suffix).c_str());
}

// IMMEDIATE takes the write lock now, so a competing writer is met here and not at the first
// change.
bool KeyStore::begin(std::string& problem) {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(problem);
  inTransaction_ = true;
  return true;
}

bool KeyStore::commit(std::string& problem) {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    inTransaction_ = false;
    return true;
  }
  // The message is read before the rollback, which would replace it.
  fail(problem);
  rollBack();
  return false;
}

void KeyStore::rollBack() {
  if (!inTransaction_) return;
  // A failed commit may have ended the transaction already; the rollback then has nothing to do.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inTransaction_ = false;
}

// An unknown path is a success with file.known false; false is returned only when SQLite fails.
bool KeyStore::lookUp(const std::string& path, StoredFile& file, std::string& problem) {
  file = StoredFile{};
  sqlite3_bind_text(lookUp_, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
  const int code = sqlite3_step(lookUp_);
  if (code == SQLITE_ROW) {
    file.known = true;
    file.id = sqlite3_column_int64(lookUp_, 0);
    file.marks.length = static_cast<uint64_t>(sqlite3_column_int64(lookUp_, 1));
    file.marks.inode = static_cast<uint64_t>(sqlite3_column_int64(lookUp_, 2));
    file.marks.modified = sqlite3_column_int64(lookUp_, 3);
    file.marks.tailHash = static_cast<uint64_t>(sqlite3_column_int64(lookUp_, 4));
    file.rollback = sqlite3_column_type(lookUp_, 5) == SQLITE_NULL ? -1 : sqlite3_column_int64(lookUp_, 5);
    // A row that no import writes is taken for one that says nothing: the file is read again.
    if (file.rollback < -1 || sqlite3_column_int64(lookUp_, 1) < 0) file.known = false;
  }
  const bool done = code == SQLITE_ROW || code == SQLITE_DONE || fail(problem);
  sqlite3_reset(lookUp_);
  return done;
}

// The path must not be in the table yet, or the UNIQUE constraint fails the insert. The row's
// rollback stays NULL, given in file as -1.
bool KeyStore::addFile(const std::string& path, const FileMarks& marks, StoredFile& file, std::string& problem) {
  sqlite3_bind_text(addFile_, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(addFile_, 2, static_cast<int64_t>(marks.length));
  sqlite3_bind_int64(addFile_, 3, static_cast<int64_t>(marks.inode));
  sqlite3_bind_int64(addFile_, 4, marks.modified);
  sqlite3_bind_int64(addFile_, 5, static_cast<int64_t>(marks.tailHash));
  if (!step(addFile_, problem)) return false;
  file = {true, sqlite3_last_insert_rowid(db_), marks, -1};
  return true;
}

// Also clears the rollback set by setRollback, in the same update. An id without a row changes
// nothing and still succeeds.
bool KeyStore::setMarks(int64_t id, const FileMarks& marks, std::string& problem) {
  sqlite3_bind_int64(setMarks_, 1, static_cast<int64_t>(marks.length));
  sqlite3_bind_int64(setMarks_, 2, static_cast<int64_t>(marks.inode));
  sqlite3_bind_int64(setMarks_, 3, marks.modified);
  sqlite3_bind_int64(setMarks_, 4, static_cast<int64_t>(marks.tailHash));
  sqlite3_bind_int64(setMarks_, 5, id);
  return step(setMarks_, problem);
}

bool KeyStore::setRollback(int64_t id, int64_t rollback, std::string& problem) {
  sqlite3_bind_int64(setRollback_, 1, rollback);
  sqlite3_bind_int64(setRollback_, 2, id);
  return step(setRollback_, problem);
}

// The bound is inclusive: from 5000 drops keys at 5000 and 7200 but keeps 4999, and 0 drops them
// all.
bool KeyStore::dropKeys(int64_t id, uint64_t from, std::string& problem) {
  sqlite3_bind_int64(dropKeys_, 1, id);
  sqlite3_bind_int64(dropKeys_, 2, static_cast<int64_t>(from));
  return step(dropKeys_, problem);
}

// Adding the same file, hash and offset again succeeds and leaves one row; the same hash at
// another offset gets its own.
bool KeyStore::addKey(int64_t id, int64_t hash, uint64_t offset, std::string& problem) {
  sqlite3_bind_int64(addKey_, 1, id);
  sqlite3_bind_int64(addKey_, 2, hash);
  sqlite3_bind_int64(addKey_, 3, static_cast<int64_t>(offset));
  return step(addKey_, problem);
}

// No match gives an empty list and true. The query names no order, so callers must not count on
// one, and after a failure the list may be partial.
bool KeyStore::offsetsOf(int64_t id, int64_t hash, std::vector<uint64_t>& offsets, std::string& problem) {
  offsets.clear();
  sqlite3_bind_int64(offsetsOf_, 1, id);
  sqlite3_bind_int64(offsetsOf_, 2, hash);
  int code;
  while ((code = sqlite3_step(offsetsOf_)) == SQLITE_ROW) {
    const int64_t offset = sqlite3_column_int64(offsetsOf_, 0);
    if (offset >= 0) offsets.push_back(static_cast<uint64_t>(offset));
  }
  const bool done = code == SQLITE_DONE || fail(problem);
  sqlite3_reset(offsetsOf_);
  return done;
}
