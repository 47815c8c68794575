// Test packets and scratch directories, and the binary run the way a user runs it.
#include "testpackets.h"

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "config/config.h"
#include "keystore.h"
#include "packet/arj.h"
#include "qwk/layout.h"

// Builds QWK packets from in-memory members, as directories, libarchive archives or ARJ files, and
// sets up the scratch directory in which tests import them. An import runs either in-process
// through importHere, with its streams caught in memory, or as a child process through runImport,
// startImport and spawnIn. The other helpers judge or reset what an import leaves: its store, its
// configuration and its files. Much of this works on process-wide state (current directory, PATH,
// the program's board table), so the objects that change it must go in reverse order of their
// creation. A setup step that fails throws through check.
extern char** environ;

const char* const TEST_BANNER = "Produced by Qmail...Copywright (c) 1987 by Sparkware.  All Rights Reserved";

namespace {

// A step the test cannot go on without: its failure ends the test (GoogleTest reports the exception)
// and the others still run.
void check(bool ok, const std::string& what) {
  // The text after the colon comes from errno, so it explains a failed system call; for a
  // libarchive or SQLite step, `what` is the part that tells which one failed. A caller whose
  // function returns its error number must put it in errno first, as spawnIn does.
  if (!ok) throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

// A failing read consumes nothing, so the same read fails again. With 10 bytes, pieces of 4 and
// failAt 6, the first read gives 4 bytes and the second, which would reach offset 8, gives -1. At
// the end of the bytes n becomes 0, and 0 is returned as the end of data.
ptrdiff_t StringSource::read(uint8_t* out, size_t n) {
  n = std::min({n, piece_, bytes_.size() - at_});
  if (at_ + n > failAt_) return -1;
  memcpy(out, bytes_.data() + at_, n);
  at_ += n;
  return static_cast<ptrdiff_t>(n);
}

std::string packetRecord(const TestMessage& m) { return testRecord(m, '\0'); }

std::string messagesDat(const std::vector<TestMessage>& messages, const std::string& banner) {
  std::string out;
  if (!banner.empty()) {
    out = banner;
    // Pads or cuts the banner to exactly one block, so that the records after it start on a block
    // boundary. Without a banner the first record starts at offset 0.
    out.resize(BLOCK_SIZE, ' ');
  }
  for (const TestMessage& m : messages) out += packetRecord(m);
  return out;
}

std::string controlDat(const std::string& boardName, const std::string& packetId,
                       const std::vector<std::pair<int, std::string>>& conferences, ListLayout layout) {
  std::string out = boardName + "\r\nSomewhere, XX\r\n555-1212\r\nA. Sysop\r\n00000," + packetId +
                    "\r\n01-02-1994,12:00:00\r\nA USER\r\n\r\n0\r\n0\r\n" +
                    std::to_string(static_cast<int>(conferences.size()) - 1) + "\r\n";
  for (const auto& [number, name] : conferences) {
    if (layout == ListLayout::PAIRS) out += std::to_string(number) + "\r\n";
    out += name + "\r\n";
  }
  return out + "HELLO\r\nNEWS\r\nGOODBYE\r\n0\r\n";
}

PacketMembers testPacket(const std::string& packetId, const std::vector<std::pair<int, std::string>>& conferences,
                         const std::vector<TestMessage>& messages) {
  return {{"CONTROL.DAT", controlDat("Test Board of " + packetId, packetId, conferences)},
          {"MESSAGES.DAT", messagesDat(messages)},
          {"000.NDX", std::string(5, '\x7F')}};
}

void writePacketDirectory(const std::string& path, const PacketMembers& members) {
  for (const auto& [name, bytes] : members) writeFile(path + "/" + name, bytes);
}

std::string readMember(const std::string& packet, Member member) {
  struct Collect : MemberVisitor {
    Member wanted;
    std::string bytes;
    bool wants(Member m) const override { return m == wanted; }
    bool visit(Member, ByteSource& data, uint64_t, std::string&) override {
      uint8_t buffer[4096];
      for (ptrdiff_t n; (n = data.read(buffer, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
      return true;
    }
  } collect;
  collect.wanted = member;
  Packet reader(packet);
  std::string problem;
  // EXPECT_TRUE records the failure without leaving the function, so the caller still gets
  // whatever bytes were collected, perhaps none. The && keeps read from running on a packet that
  // did not open.
  EXPECT_TRUE(reader.open(problem) && reader.read(collect, problem)) << problem;
  return collect.bytes;
}

void writePacketZip(const std::string& path, const PacketMembers& members) {
  writePacketArchive(path, members, "zip", "none");
}

namespace {

// Format and filter must be set before the file is opened, and the && chain keeps that order. The
// archive returned is open and belongs to the caller, who hands it to finishArchive to be closed
// and freed.
archive* startArchive(const std::string& path, const char* format, const char* filter) {
  archive* a = archive_write_new();
  check(archive_write_set_format_by_name(a, format) == ARCHIVE_OK &&
            (strcmp(filter, "none") == 0 ? archive_write_add_filter_none(a) : archive_write_add_filter_by_name(a, filter)) ==
                ARCHIVE_OK &&
            archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK,
        path);
  return a;
}

void startMember(archive* a, const std::string& name, const uint64_t* size) {
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  // A null size leaves the entry's size unset, which is how `sizes` = false in writePacketArchive
  // reaches the header.
  if (size != nullptr) archive_entry_set_size(entry, static_cast<la_int64_t>(*size));
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  check(archive_write_header(a, entry) == ARCHIVE_OK, name);
  archive_entry_free(entry);
}

void writeData(archive* a, const std::string& name, std::string_view bytes) {
  // A count short of the bytes given is a failure too, not just a negative result, so a member
  // cannot end up cut without the test noticing.
  check(archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size()), name);
}

void writeMembers(archive* a, const PacketMembers& members, bool sizes) {
  for (const auto& [name, bytes] : members) {
    const uint64_t size = bytes.size();
    startMember(a, name, sizes ? &size : nullptr);
    writeData(a, name, bytes);
  }
}

void finishArchive(archive* a, const std::string& path) {
  // Closing writes what the format keeps for the end, such as the ZIP central directory, so an
  // error can still appear here and is checked before the handle is freed.
  check(archive_write_close(a) == ARCHIVE_OK, path);
  archive_write_free(a);
}

}  // namespace

void writePacketArchive(const std::string& path, const PacketMembers& members, const char* format, const char* filter,
                        bool sizes) {
  archive* a = startArchive(path, format, filter);
  writeMembers(a, members, sizes);
  finishArchive(a, path);
}

void writePacketZip(const std::string& path, const PacketMembers& members, const RepeatedMember& repeated) {
  archive* a = startArchive(path, "zip", "none");
  writeMembers(a, members, true);
  // The header goes out before the data, so the full size is worked out beforehand: a 128-byte
  // pattern 3 times and a 5-byte tail make 389.
  const uint64_t size = repeated.pattern.size() * repeated.count + repeated.tail.size();
  startMember(a, repeated.name, &size);
  // Whole patterns at a time, about a MiB of them.
  const uint64_t perPiece = std::max<uint64_t>(1, (uint64_t{1} << 20) / repeated.pattern.size());
  std::string piece;
  for (uint64_t i = 0; i < perPiece; i++) piece += repeated.pattern;
  // A 128-byte pattern gives pieces of 8192 patterns, so a count of 20000 is written as 8192, 8192
  // and 3616. A pattern longer than a MiB goes one at a time. The pattern must not be empty, as
  // its size is the divisor above.
  for (uint64_t left = repeated.count; left > 0;) {
    const uint64_t n = std::min(left, perPiece);
    writeData(a, repeated.name, std::string_view(piece).substr(0, n * repeated.pattern.size()));
    left -= n;
  }
  writeData(a, repeated.name, repeated.tail);
  finishArchive(a, path);
}

bool writePacketArj(const std::string& path, const PacketMembers& members) {
  const std::string arj = findArj();
  if (arj.empty()) return false;
  // The members are laid out in a directory of their own and arj runs inside it, so they can be
  // named without a path. Since `path` is then resolved from that directory, it has to be
  // absolute.
  const std::string source = path + ".members";
  std::vector<std::string> words = {arj, "a", "-+", "-y", "-i", path};
  for (const auto& [name, bytes] : members) {
    writeFile(source + "/" + name, bytes);
    words.push_back(name);
  }
  int status = 0;
  const pid_t pid = spawnIn(source, words, "/dev/null", "/dev/null");
  // Only a missing arj makes the function return false; an arj that is killed or exits with
  // another status than 0 ends the test.
  check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, "arj a " + path);
  removeTree(source);
  return true;
}

StandInProgram::StandInProgram(const std::string& directory, const std::string& name, const std::string& script) {
  const std::string program = directory + "/" + name;
  writeFile(program, "#!/bin/sh\n" + script);
  check(chmod(program.c_str(), 0755) == 0, program);
  // The old PATH is saved before it is changed, and an unset one is saved as empty. Children
  // started by spawnIn see the new value because they are given environ.
  savedPath_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (directory + ":" + savedPath_).c_str(), 1);
}

// Puts back the PATH this object found, so nested objects must be destroyed last created first.
StandInProgram::~StandInProgram() { setenv("PATH", savedPath_.c_str(), 1); }

bool processRunning(pid_t pid) {
  // The state is the field after the command's name, which ends in the last ')'.
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  // In "42 (sh) Z 1" the last ')' is at 6 and the state at 8. Z is a process that has ended but is
  // not reaped, X a dead one. Text without a ')', such as an empty one, counts as not running.
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

bool waitUntil(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is tested before the deadline, so it is looked at once even with `seconds` 0.
  // The time the condition itself takes is not cut short.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

ScratchDirectory::ScratchDirectory() {
  char previous[4096];
  check(getcwd(previous, sizeof previous) != nullptr, "getcwd");
  previous_ = previous;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/maildig-import-XXXXXX";
  check(mkdtemp(pattern.data()) != nullptr, pattern);
  // mkdtemp replaces the X's in place, so the name is taken only after the call.
  root_ = pattern;
  maildig_ = root_ + "/maildig";
  check(mkdir(maildig_.c_str(), 0755) == 0 && chdir(maildig_.c_str()) == 0, maildig_);
}

ScratchDirectory::~ScratchDirectory() {
  // The process leaves the directory before it is removed. A destructor must not throw, so a
  // failure is recorded with ADD_FAILURE instead of going through check.
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
  removeTree(root_);
}

void writeFile(const std::string& path, const std::string& bytes) {
  // The search starts at 1 to pass over a leading slash: "/a/b/f" makes "/a" and then "/a/b". The
  // result of mkdir is ignored because the directories often exist already; if one really could
  // not be made, opening the file below fails.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(out.good(), path);
}

void restore(const std::string& directory, const Snapshot& files) {
  // The directory itself stays, as it may be the current one.
  DIR* dir = opendir(directory.c_str());
  check(dir != nullptr, directory);
  // Names are collected first and removed after closedir, so the directory does not change while
  // it is being read.
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) entries.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& entry : entries) removeTree(directory + "/" + entry);
  for (const auto& [name, bytes] : files) writeFile(directory + "/" + name, bytes);
  // Writing the files again gave them new inodes and times, which the store's rows do not match.
  // The rows can be corrected only now, when every file is in place.
  if (files.count(STORE_NAME) == 0) return;
  sqlite3* db = nullptr;
  check(sqlite3_open((directory + "/" + STORE_NAME).c_str(), &db) == SQLITE_OK, STORE_NAME);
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
  for (const auto& [id, path] : rows) {
    const int fd = open((directory + "/" + path).c_str(), O_RDONLY | O_CLOEXEC);
    FileMarks marks;
    // A row whose file is not in the snapshot keeps its old marks.
    if (fd < 0) continue;
    if (fileMarks(fd, marks)) {
      sqlite3_bind_int64(update, 1, static_cast<int64_t>(marks.inode));
      sqlite3_bind_int64(update, 2, marks.modified);
      sqlite3_bind_int64(update, 3, id);
      check(sqlite3_step(update) == SQLITE_DONE, STORE_NAME);
      sqlite3_reset(update);
    }
    close(fd);
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
}

// Gives -1 alike for a store that does not open, a failed query, an unknown path and a NULL
// rollback. The open flags leave out SQLITE_OPEN_CREATE, so asking never makes a store.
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
  // The board table is global, so boards from an earlier load are cleared first. The result holds
  // copies in strings, which a later load does not change.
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
  // open_memstream brings the buffer pointers up to date on a flush or close, so both streams are
  // closed before the text is read. The buffers are then ours to free.
  fclose(reportFile);
  fclose(problemsFile);
  ImportResult result{outcome, report, problems};
  free(report);
  free(problems);
  return result;
}

pid_t spawnIn(const std::string& directory, std::vector<std::string> words, const std::string& out,
              const std::string& err, int errFd) {
  std::vector<char*> argv;
  // The words are taken by value because argv needs writable pointers that last until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // File actions run in the order added, so relative `out` and `err` paths are opened from the
  // caller's directory, before the child moves to `directory`.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = -1;
  // argv[0] is searched on PATH, so that a prefix may name a tool such as strace.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number, while check reports errno.
  errno = failed;
  check(failed == 0, argv[0]);
  // The child is still running, or is unreaped; the caller has to wait for it.
  return pid;
}

pid_t startImport(const std::string& directory, const std::vector<std::string>& prefix,
                  const std::vector<std::string>& args, const std::string& out, const std::string& err,
                  int errFd) {
  // The prefix {"strace", "-f"} gives strace -f, the binary, then its arguments; with no prefix
  // the binary itself is words[0].
  std::vector<std::string> words = prefix;
  words.push_back(MAILDIG_IMPORT_BIN);
  words.insert(words.end(), args.begin(), args.end());
  return spawnIn(directory, words, out, err, errFd);
}

BinaryRun runImport(const std::string& directory, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix) {
  // The output files sit beside `directory`, not in it, so they do not appear among the files
  // under test. Each run overwrites those of the last.
  const std::string out = directory + "/../stdout", err = directory + "/../stderr";
  const pid_t pid = startImport(directory, prefix, args, out, err);
  int status = 0;
  // Only a failed wait ends the test. How the import exited is left in `status` for the caller to
  // judge.
  check(waitpid(pid, &status, 0) == pid, "waitpid");
  return {status, readFile(out), readFile(err)};
}
