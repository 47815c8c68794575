// The base's files, the store and the import run as a user runs it.
#include "testsupport/importruns.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "config/config.h"
#include "keystore.h"
#include "packet/files.h"

namespace {

// A step the test cannot go on without: its failure ends the test (GoogleTest reports the exception)
// and the others still run.
void check(bool ok, const std::string& what) {
  // The message ends with the text of errno, which says why a system call failed; for an SQLite
  // step, rely on `what`.
  if (!ok) throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

void restore(const std::string& directory, const Snapshot& files) {
  // The directory itself stays, as it may be the current one.
  DIR* dir = opendir(directory.c_str());
  check(dir != nullptr, directory);
  // All names are read before anything is removed, since removing entries during readdir could
  // change what it returns.
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) entries.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& entry : entries) removeTree(directory + "/" + entry);
  for (const auto& [name, bytes] : files) writeTestFile(directory + "/" + name, bytes);
  if (files.count(STORE_NAME) == 0) return;
  sqlite3* db = nullptr;
  check(sqlite3_open((directory + "/" + STORE_NAME).c_str(), &db) == SQLITE_OK, STORE_NAME);
  // The rows are copied out and the SELECT finalized before the updates, so no read is open on the
  // table being changed.
  std::vector<std::pair<int64_t, std::string>> rows;
  sqlite3_stmt* select = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT id, path FROM files", -1, &select, nullptr) == SQLITE_OK, STORE_NAME);
  while (sqlite3_step(select) == SQLITE_ROW) {
    rows.emplace_back(sqlite3_column_int64(select, 0), reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
  }
  sqlite3_finalize(select);
  sqlite3_stmt* update = nullptr;
  check(sqlite3_prepare_v2(db, "UPDATE files SET inode = ?, modified = ? WHERE id = ?", -1, &update, nullptr) == SQLITE_OK,
        STORE_NAME);
  // Each file was just written anew, so its inode and time differ from the row's. Paths in the
  // store are relative to `directory`. A row without a file is passed over and keeps its marks.
  for (const auto& [id, path] : rows) {
    const int fd = open((directory + "/" + path).c_str(), O_RDONLY | O_CLOEXEC);
    FileMarks marks;
    if (fd < 0) continue;
    if (fileMarks(fd, marks)) {
      sqlite3_bind_int64(update, 1, static_cast<int64_t>(marks.inode));
      sqlite3_bind_int64(update, 2, marks.modified);
      sqlite3_bind_int64(update, 3, id);
      check(sqlite3_step(update) == SQLITE_DONE, STORE_NAME);
      // A statement must be reset before it is bound and stepped again; all three values are bound
      // anew for the next row.
      sqlite3_reset(update);
    }
    close(fd);
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
}

// A result of -1 covers a store that cannot be opened, a query that fails and a path with no
// rollback. Both the finalize and the close are reached on failure too, and both accept a null
// pointer.
int64_t storedRollback(const std::string& directory, const std::string& path) {
  sqlite3* db = nullptr;
  int64_t rollback = -1;
  // Read and write, so that a transaction that a killed import left is rolled back first.
  if (sqlite3_open_v2((directory + "/" + STORE_NAME).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rollback FROM files WHERE path = ? AND rollback IS NOT NULL", -1, &select,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(select, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(select) == SQLITE_ROW) rollback = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return rollback;
}

std::vector<ProgramBoard> loadByProgram(const std::string& directory) {
  char previous[4096];
  check(getcwd(previous, sizeof previous) != nullptr && chdir(directory.c_str()) == 0, directory);
  // loadConfig fills global variables, so what an earlier call left is wiped first. The current
  // directory is changed only around the load and put back before the boards are copied out.
  memset(boardTable, 0, sizeof boardTable);
  boardCount = 0;
  loadConfig();
  check(chdir(previous) == 0, previous);
  std::vector<ProgramBoard> boards;
  for (int b = 0; b < boardCount; b++) {
    const BoardEntry& entry = boardTable[b];
    ProgramBoard board{entry.baseDirectory, entry.boardDirectory, entry.boardName, {}};
    for (int c = 0; c < entry.conferenceCount; c++) {
      board.conferences.emplace_back(entry.conferences[c].fileName, entry.conferences[c].description);
    }
    boards.push_back(board);
  }
  return boards;
}

ImportResult importHere(const std::string& packet) {
  char* report = nullptr;
  char* problems = nullptr;
  size_t reportSize = 0, problemsSize = 0;
  FILE* reportFile = open_memstream(&report, &reportSize);
  FILE* problemsFile = open_memstream(&problems, &problemsSize);
  const ImportOutcome outcome = importPacket(packet, reportFile, problemsFile);
  // The streams must be closed before `report` and `problems` are used, as only a flush or close
  // makes those pointers valid. ImportResult takes copies, so the buffers can be freed afterwards.
  fclose(reportFile);
  fclose(problemsFile);
  ImportResult result{outcome, report, problems};
  free(report);
  free(problems);
  return result;
}

pid_t startImport(const std::string& directory, const std::vector<std::string>& prefix,
                  const std::vector<std::string>& args, const std::string& out, const std::string& err,
                  int errFd) {
  // The order is prefix, binary, arguments, so that a tool named in the prefix receives the
  // import's command line as its own arguments.
  std::vector<std::string> words = prefix;
  words.push_back(MAILDIG_IMPORT_BIN);
  words.insert(words.end(), args.begin(), args.end());
  return spawnIn(directory, words, out, err, errFd);
}

BinaryRun runImport(const std::string& directory, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix) {
  // The captured output goes to the parent of `directory`, which keeps it out of a snapshot of the
  // base.
  const std::string out = directory + "/../stdout", err = directory + "/../stderr";
  const pid_t pid = startImport(directory, prefix, args, out, err);
  int status = 0;
  // The output files are complete only once the child has ended, so the wait comes before they are
  // read. A non-zero or killed exit is returned, not thrown.
  check(waitpid(pid, &status, 0) == pid, "waitpid");
  return {status, readFile(out), readFile(err)};
}
