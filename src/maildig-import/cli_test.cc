// Tests of the maildig-import binary: its command line and exit status, and imports killed or starved
// of disk space at every step, after which each file is old or new and config.qwk reads as one of the two.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "packet/messages.h"
#include "packet/files.h"
#include "testsupport/importruns.h"

namespace {

int exitStatus(const BinaryRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

TEST(CliTest, HelpUsageAndExitStatus) {
  TestDirectory scratch("maildig");
  const BinaryRun help = runImport(scratch.path(), {"--help"});
  EXPECT_EQ(exitStatus(help), 0);
  EXPECT_NE(help.out.find("usage: maildig-import PACKET..."), std::string::npos);
  for (const char* option : {"--help", "--version", "--"}) EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(help.err, "");
  const BinaryRun version = runImport(scratch.path(), {"--version"});
  EXPECT_EQ(exitStatus(version), 0);
  EXPECT_EQ(version.out, "maildig-import " MAILDIG_VERSION "\n");
  const struct {
    std::vector<std::string> args;
    const char* error;
  } wrongs[] = {
      {{}, "maildig-import: no packet to import\n"},
      {{"--frobnicate", "x.qwk"}, "maildig-import: unrecognized option '--frobnicate'\n"},
      {{"x.qwk", "-q"}, "maildig-import: invalid option -- 'q'\n"},
      {{"--help=x"}, "maildig-import: option '--help' doesn't allow an argument\n"},
      {{"--vers=1", "x.qwk"}, "maildig-import: option '--version' doesn't allow an argument\n"},
  };
  for (const auto& w : wrongs) {
    const BinaryRun wrong = runImport(scratch.path(), w.args);
    EXPECT_EQ(exitStatus(wrong), 2);
    EXPECT_TRUE(wrong.err.starts_with(w.error)) << wrong.err;
    EXPECT_NE(wrong.err.find("usage: maildig-import PACKET..."), std::string::npos);
    EXPECT_EQ(wrong.out, "");
  }

  const std::string good = scratch.beside("good.qwk"), partly = scratch.beside("partly.qwk"),
                    bad = scratch.beside("bad.qwk");
  writePacketZip(good, testPacket("GOOD", {{0, "Main"}}, {{.conference = 0}}));
  writePacketZip(partly, testPacket("PARTLY", {{0, "Main"}}, {{.conference = 0}, {.conference = 3}}));
  writePacketZip(bad, {{"CONTROL.DAT", "x"}});
  const struct {
    std::vector<std::string> packets;
    int status;
  } cases[] = {
      {{good}, 0}, {{good, good}, 0}, {{partly}, 1}, {{good, bad}, 1}, {{bad, good}, 1}, {{bad}, 2}, {{bad, bad}, 2},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runImport(scratch.path(), c.packets);
    EXPECT_EQ(exitStatus(run), c.status) << c.packets.size() << " " << c.packets[0] << "\n" << run.err;
    for (const std::string& packet : c.packets) {
      const bool fine = packet == good;
      EXPECT_EQ(run.err.find("maildig-import: " + packet + ": ") == std::string::npos, fine) << run.err;
      EXPECT_EQ(run.out.find(packet + ": Test Board of GOOD, packet GOOD") != std::string::npos, fine) << run.out;
    }
  }
  // "--" lets a packet's name start with a dash.
  writePacketDirectory(scratch.path() + "/-dash", testPacket("DASH", {{0, "Main"}}, {{.conference = 0}}));
  EXPECT_EQ(exitStatus(runImport(scratch.path(), {"--", "-dash"})), 0);
  EXPECT_TRUE(fileExists("boards/DASH/C0000.MSG"));
}

TEST(CliTest, OptionsBeforeAndAfterThePackets) {
  TestDirectory scratch("maildig");
  const std::string good = scratch.beside("good.qwk");
  writePacketZip(good, testPacket("GOOD", {{0, "Main"}}, {{.conference = 0}}));
  writePacketDirectory(scratch.path() + "/-dash", testPacket("DASH", {{0, "Main"}}, {{.conference = 0}}));
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // how standard output begins
    bool imported;    // GOOD and, where it is named, -dash
  } cases[] = {
      // Every option is read before the first packet is touched, wherever it stands.
      {{good, "--version"}, 0, "maildig-import " MAILDIG_VERSION "\n", false},
      {{good, "--help", "-dash"}, 0, "usage: maildig-import PACKET...", false},
      {{good, "--bogus"}, 2, "", false},
      {{good, "--", "-dash"}, 0, "", true},
      {{"--", good, "-dash"}, 0, "", true},
  };
  for (const auto& c : cases) {
    removeTree("boards");
    unlink("config.qwk");
    const BinaryRun run = runImport(scratch.path(), c.args);
    EXPECT_EQ(exitStatus(run), c.status) << c.args[1] << "\n" << run.err;
    EXPECT_TRUE(run.out.starts_with(c.out)) << c.args[1] << "\n" << run.out;
    EXPECT_EQ(fileExists("boards/GOOD/C0000.MSG"), c.imported) << c.args[1];
    EXPECT_EQ(fileExists("boards/DASH/C0000.MSG"), c.imported) << c.args[1];
  }
}

TEST(CliTest, AHelpThatCannotBeWrittenIsAnError) {
  TestDirectory scratch("maildig");
  for (const char* option : {"--help", "--version"}) {
    const pid_t pid = startImport(scratch.path(), {}, {option}, "/dev/full", scratch.beside("err"));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(exitStatus({status, "", ""}), 2) << option;
    EXPECT_EQ(readFile(scratch.beside("err")), "maildig-import: standard output: No space left on device\n");
  }
}

TEST(CliTest, ALargePacketShowsProgressOnATerminalOnly) {
  TestDirectory scratch("maildig");
  const std::string packet = scratch.beside("large.qwk");
  std::vector<TestMessage> messages(12000, TestMessage{.text = std::string(400, 'p')});
  for (size_t i = 0; i < messages.size(); i++) messages[i].number = static_cast<int32_t>(i);
  writePacketZip(packet, testPacket("LARGE", {{0, "Main"}}, messages));

  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  const pid_t pid = startImport(scratch.path(), {}, {packet}, scratch.beside("out"), "", side);
  close(side);
  // Read until the program has closed its side, so that it never waits on a full terminal.
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
    if (n > 0) shown.append(buffer, static_cast<size_t>(n));
  }
  close(terminal);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(shown.find("\r" + packet + ": reading [#"), std::string::npos) << shown;
  EXPECT_NE(shown.find(": writing [########################################] 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\x1b[K"), std::string::npos) << shown;

  removeTree(scratch.path() + "/boards");
  const BinaryRun toFile = runImport(scratch.path(), {packet});
  EXPECT_EQ(exitStatus(toFile), 0);
  EXPECT_EQ(toFile.err, "");
}

TEST(CliTest, ASignalWhileArjUnpacksEndsTheImportAndArjOnceTheirDirectoryIsGone) {
  const struct {
    const char* name;
    int signal;
    bool arjToo;      // the signal goes to arj as well
    bool arjIgnores;  // arj goes on whatever it is sent, as one stuck in a loop may
  } cases[] = {
      {"SIGTERM to both", SIGTERM, true, false},
      {"SIGTERM to the import", SIGTERM, false, true},
      {"SIGINT to the import", SIGINT, false, true},
      {"SIGHUP to the import", SIGHUP, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDirectory scratch("maildig");
    const std::string tmp = scratch.beside("tmp"), started = scratch.beside("started");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const std::string packet = scratch.beside("p.qwk");
    writeTestFile(packet, "\x60\xEA an ARJ archive");
    pid_t pid = -1;
    {
      // An arj that says who it is and then waits to be ended.
      const StandInProgram arj(scratch.beside("bin"), "arj", std::string(c.arjIgnores ? "trap '' INT TERM HUP\n" : "") +
                                                      "echo $$ > " + started + ".part && mv " + started + ".part " +
                                                      started + "\nexec sleep 60\n");
      setenv("TMPDIR", tmp.c_str(), 1);
      pid = startImport(scratch.path(), {}, {packet}, scratch.beside("out"), scratch.beside("err"));
      unsetenv("TMPDIR");
    }
    ASSERT_TRUE(waitUntil([&] { return fileExists(started); }, 30)) << "arj never started";
    const pid_t arjPid = static_cast<pid_t>(std::stol(readFile(started)));
    const auto entries = [&tmp] {
      int count = 0;
      if (DIR* dir = opendir(tmp.c_str())) {
        while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
      }
      return count;
    };
    ASSERT_EQ(entries(), 1) << "no private directory while arj runs";
    ::kill(pid, c.signal);
    if (c.arjToo) ::kill(arjPid, c.signal);
    int status = 0;
    const bool ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::kill(arjPid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the import goes on";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_FALSE(processRunning(arjPid));
    EXPECT_EQ(entries(), 0) << "the private directory is left in " << tmp;
    EXPECT_TRUE(snapshot(scratch.path()).empty());
  }
}

// A signal the caller ignores, such as SIGHUP under nohup, leaves arj to finish.
TEST(CliTest, ASignalThatTheCallerIgnoresLetsArjFinish) {
  TestDirectory scratch("maildig");
  const std::string started = scratch.beside("started"), go = scratch.beside("go");
  const std::string packet = scratch.beside("p.qwk");
  writeTestFile(packet, "\x60\xEA an ARJ archive");
  pid_t pid = -1;
  {
    // An arj that waits to be told to end, and then unpacks nothing.
    const StandInProgram arj(scratch.beside("bin"), "arj",
                         "touch " + started + "\nwhile [ ! -e " + go + " ]; do sleep 0.01; done\n");
    signal(SIGHUP, SIG_IGN);
    pid = startImport(scratch.path(), {}, {packet}, scratch.beside("out"), scratch.beside("err"));
    signal(SIGHUP, SIG_DFL);
  }
  ASSERT_TRUE(waitUntil([&] { return fileExists(started); }, 30)) << "arj never started";
  ::kill(pid, SIGHUP);
  writeTestFile(go, "");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(readFile(scratch.beside("err")), "maildig-import: " + packet + ": no CONTROL.DAT in the archive\n");
}

// g++ tells AddressSanitizer by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
constexpr bool UNDER_ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

// The bytes of a string literal, NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A packet in a compression that libarchive would undo only by running a program is refused without
// that program ever being run: it would run on a stranger's bytes with no limit of time.
TEST(CliTest, NoDecompressingProgramIsRunOnAPacket) {
  const struct {
    const char* program;
    std::string magic;
  } cases[] = {
      {"lrzip", bytes("LRZI\0\x06") + std::string(26, '\0')},
      {"lzop", bytes("\x89LZO\0\r\n\x1A\n\x10\x30\x20\xA0\x09\x40\x01\x05\x03\0\0\x01")},
      {"grzip", bytes("GRZipII\0\x02\x04:)") + std::string(20, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TestDirectory scratch("maildig");
    const std::string packet = scratch.beside("p.qwk"), ran = scratch.beside("ran");
    writeTestFile(packet, c.magic);
    const StandInProgram stand(scratch.beside("bin"), c.program, "touch " + ran + "\ncat >/dev/null\n");
    const BinaryRun run = runImport(scratch.path(), {packet});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 2) << run.err;
    EXPECT_FALSE(fileExists(ran)) << c.program << " was run";
    EXPECT_FALSE(fileExists(scratch.path() + "/config.qwk"));
  }
}

// A HEADERS.DAT of 1 GiB that names one offset again and again is read through within a small address
// space, and the mark of the section after them still counts.
TEST(CliTest, AHugeHeadersDatIsReadInLittleMemory) {
  if (UNDER_ADDRESS_SANITIZER) GTEST_SKIP() << "AddressSanitizer reserves more address space than this test's limit";
  TestDirectory scratch("maildig");
  const std::string packet = scratch.beside("huge.qwk");
  // Without a line feed, only its mark makes the text UTF-8.
  const TestMessage utf8{.text = "Cr\xC3\xA8" "me br\xC3\xBB" "l\xC3\xA9" "e"};
  const std::string section = "[0]\nutf8=1\n", last = "[80]\nUtf8 = true\n";
  writePacketZip(packet, testPacket("HUGE", {{0, "Main"}}, {utf8}),
                 {"HEADERS.DAT", section, ((uint64_t{1} << 30) - last.size()) / section.size(), last});
  // 256 MiB of address space: room to spare for what is kept, far too little for a mark per section.
  const BinaryRun run = runImport(scratch.path(), {packet}, {"sh", "-c", "ulimit -v 262144 && exec \"$@\"", "sh"});
  EXPECT_EQ(exitStatus(run), 0) << run.status;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile("boards/HUGE/C0000.MSG").substr(BLOCK_SIZE, 12), "Cr\x8A" "me br\x96l\x82" "e");
}

// An import whose every interruption is looked at: the directory before it (old) and after it (new).
struct Scene {
  const char* name;
  Snapshot old;
  Snapshot fresh;
  std::vector<std::string> args;
  std::vector<ProgramBoard> oldBoards = {};  // config.qwk of each as the program reads it
  std::vector<ProgramBoard> newBoards = {};
};

// Reads the old and new config.qwk of a scene with the program's reader.
void completeScene(Scene& scene) {
  TestDirectory reading("maildig");
  restore(reading.path(), scene.old);
  scene.oldBoards = loadByProgram(reading.path());
  restore(reading.path(), scene.fresh);
  scene.newBoards = loadByProgram(reading.path());
}


// The import at `args` in a directory holding `before`: what it leaves.
Snapshot importedFrom(const TestDirectory& scratch, const Snapshot& before, const std::vector<std::string>& args) {
  restore(scratch.path(), before);
  const BinaryRun run = runImport(scratch.path(), args);
  EXPECT_EQ(exitStatus(run), 0) << run.err;
  return snapshot(scratch.path());
}

// A first import into a directory with the user's own board, then the next packet of the same board
// with new messages and new conferences.
std::vector<Scene> scenes(const TestDirectory& scratch) {
  const std::string first = scratch.beside("first.qwk"), next = scratch.beside("next.qwk");
  std::vector<std::pair<int, std::string>> list;
  for (int i = 0; i < 5; i++) list.emplace_back(i, "Conference " + std::to_string(i));
  std::vector<TestMessage> early, late;
  for (int i = 0; i < 6; i++) {
    early.push_back({.conference = static_cast<uint16_t>(i % 3), .number = i, .text = std::string(300, 'e')});
  }
  late = {early[4], early[5]};
  for (int i = 0; i < 5; i++) late.push_back({.conference = static_cast<uint16_t>(i), .number = 100 + i});
  writePacketZip(first, testPacket("KILL", list, early));
  writePacketZip(next, testPacket("KILL", list, late));

  const Snapshot users = {{"config.qwk", "1\r\nD:\\MINE\\\r\nMINE\r\nMine\r\n1\r\nA.MSG\r\nA\r\n"}};
  const Snapshot afterFirst = importedFrom(scratch, users, {first});
  const Snapshot afterNext = importedFrom(scratch, afterFirst, {next});
  std::vector<Scene> all = {{"first import", users, afterFirst, {first}}, {"next packet", afterFirst, afterNext, {next}}};
  for (Scene& scene : all) completeScene(scene);
  return all;
}

// Whether `part` is `whole` with some elements left out.
template <typename T>
bool isSubsequence(const std::vector<T>& part, const std::vector<T>& whole) {
  size_t at = 0;
  for (const T& item : whole) {
    if (at < part.size() && part[at] == item) at++;
  }
  return at == part.size();
}

// What an interrupted import may leave: every file as it was or as the whole import leaves it (files
// beside them that were being written aside), nothing lost, config.qwk read by the program as the old or
// the new one, and the conference files in their new form once config.qwk is. A failed step leaves
// config.qwk between the two when `between`: the old boards and conferences, and some of the new ones,
// each of them on its file.
void expectOldOrNew(const Scene& scene, const TestDirectory& scratch, const std::string& where,
                    bool between = false) {
  SCOPED_TRACE(where);
  const Snapshot got = snapshot(scratch.path());
  for (const auto& [name, bytes] : got) {
    if (isBookkeeping(name)) continue;
    const auto old = scene.old.find(name), fresh = scene.fresh.find(name);
    const bool isOld = old != scene.old.end() && old->second == bytes;
    const bool isNew = fresh != scene.fresh.end() && fresh->second == bytes;
    // Records appended after the old ones, which the store has the next import cut off.
    const int64_t rollback = storedRollback(scratch.path(), name);
    const bool isCutBack = old != scene.old.end() && rollback >= 0 &&
                           old->second.size() == static_cast<size_t>(rollback) && bytes.starts_with(old->second);
    EXPECT_TRUE(isOld || isNew || isCutBack || (between && name == "config.qwk")) << name;
  }
  for (const auto& [name, bytes] : scene.old) EXPECT_TRUE(got.count(name)) << name << " is lost";

  const std::vector<ProgramBoard> boards = loadByProgram(scratch.path());
  if (!between) {
    EXPECT_TRUE(boards == scene.oldBoards || boards == scene.newBoards);
    if (got.at("config.qwk") == scene.fresh.at("config.qwk")) {
      EXPECT_EQ(baseFiles(got), baseFiles(scene.fresh));
    }
    return;
  }
  std::vector<std::string> directories, newDirectories;
  for (const ProgramBoard& b : boards) directories.push_back(b.boardDirectory);
  for (const ProgramBoard& b : scene.newBoards) newDirectories.push_back(b.boardDirectory);
  ASSERT_TRUE(isSubsequence(directories, newDirectories));
  for (size_t b = 0, n = 0; b < boards.size(); b++, n++) {
    while (scene.newBoards[n].boardDirectory != boards[b].boardDirectory) n++;
    if (b < scene.oldBoards.size()) {
      const auto& old = scene.oldBoards[b].conferences;
      EXPECT_TRUE(std::equal(old.begin(), old.end(), boards[b].conferences.begin())) << boards[b].boardDirectory;
    }
    EXPECT_TRUE(isSubsequence(boards[b].conferences, scene.newBoards[n].conferences)) << boards[b].boardDirectory;
    if (boards[b].baseDirectory != "boards/") continue;
    for (const auto& [file, description] : boards[b].conferences) {
      EXPECT_TRUE(got.count("boards/" + boards[b].boardDirectory + "/" + file)) << file;
    }
  }
}

// Boards and their conferences in order of their names, for lists that may differ in order only.
std::vector<ProgramBoard> sorted(std::vector<ProgramBoard> boards) {
  for (ProgramBoard& b : boards) std::sort(b.conferences.begin(), b.conferences.end());
  std::sort(boards.begin(), boards.end(),
            [](const ProgramBoard& a, const ProgramBoard& b) { return a.boardDirectory < b.boardDirectory; });
  return boards;
}

// Whether strace can run the binary here and tamper with its system calls.
bool straceWorks() {
  TestDirectory scratch("maildig");
  const BinaryRun run = runImport(scratch.path(), {"--help"}, {"strace", "-qq", "-o", "/dev/null", "-e", "trace=none"});
  return exitStatus(run) == 0;
}

// Importing again completes what was cut off; the conferences it lists then come after those listed
// before, so config.qwk is compared by the boards it gives rather than byte for byte.
// Returns the import's report.
std::string expectImportAgainCompletes(const Scene& scene, const TestDirectory& scratch, const std::string& where) {
  const BinaryRun again = runImport(scratch.path(), scene.args);
  EXPECT_EQ(exitStatus(again), 0) << where << again.err;
  Snapshot files = baseFiles(snapshot(scratch.path())), wanted = baseFiles(scene.fresh);
  files.erase("config.qwk");
  wanted.erase("config.qwk");
  EXPECT_EQ(files, wanted) << where;
  EXPECT_EQ(sorted(loadByProgram(scratch.path())), sorted(scene.newBoards)) << where;
  return again.out;
}

// The system calls through which an import changes the disk; the signal or error comes as the call is
// made, so the call itself never happens.
const char* const CHANGING_CALLS[] = {"openat", "write", "pwrite64", "ftruncate", "fsync", "rename", "mkdir", "unlink"};
// No import of these packets makes as many calls of one kind.
constexpr int MAX_CALLS = 2000;

TEST(CliTest, KilledAtEverySystemCallEveryFileIsOldOrNew) {
  if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TestDirectory scratch("maildig");
  int cutBack = 0;  // kills after records were appended in place, which the next import cut off
  for (const Scene& scene : scenes(scratch)) {
    SCOPED_TRACE(scene.name);
    for (const char* call : CHANGING_CALLS) {
      for (int n = 1;; n++) {
        ASSERT_LT(n, MAX_CALLS);
        restore(scratch.path(), scene.old);
        const std::string inject = std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n);
        const BinaryRun run = runImport(scratch.path(), scene.args,
                                        {"strace", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e", inject});
        const std::string where = std::string(call) + " " + std::to_string(n);
        expectOldOrNew(scene, scratch, where);
        if (!WIFSIGNALED(run.status)) {
          // Fewer than n calls: the import ran to its end.
          EXPECT_EQ(exitStatus(run), 0) << where << run.err;
          EXPECT_EQ(baseFiles(snapshot(scratch.path())), baseFiles(scene.fresh)) << where;
          break;
        }
        cutBack += expectImportAgainCompletes(scene, scratch, where).find("was cut back to") != std::string::npos;
      }
    }
  }
  EXPECT_GT(cutBack, 0);
}

TEST(CliTest, ADiskThatFillsUpOrFailsAtAnyStepLeavesEveryFileOldOrNew) {
  if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TestDirectory scratch("maildig");
  const std::string trace = scratch.beside("trace");
  for (const Scene& scene : scenes(scratch)) {
    SCOPED_TRACE(scene.name);
    for (const std::string failure : {"write:error=ENOSPC", "pwrite64:error=ENOSPC", "ftruncate:error=EIO",
                                      "fsync:error=EIO", "rename:error=ENOSPC"}) {
      const std::string call = failure.substr(0, failure.find(':'));
      for (int n = 1;; n++) {
        ASSERT_LT(n, MAX_CALLS);
        restore(scratch.path(), scene.old);
        const BinaryRun run = runImport(scratch.path(), scene.args,
                                        {"strace", "-qq", "-o", trace, "-e", "trace=" + call, "-e",
                                         "inject=" + failure + ":when=" + std::to_string(n)});
        // Fewer than n calls: nothing failed, and every step has been tried.
        if (readFile(trace).find("(INJECTED)") == std::string::npos) break;
        const std::string where = failure + " " + std::to_string(n);
        expectOldOrNew(scene, scratch, where, true);
        // A failure that cost something is reported and shows in the exit status; one in writing the
        // report costs nothing.
        if (baseFiles(snapshot(scratch.path())) != baseFiles(scene.fresh)) {
          EXPECT_NE(exitStatus(run), 0) << where;
          EXPECT_NE(run.err.find("maildig-import: " + scene.args[0] + ": "), std::string::npos) << where;
        }
        expectImportAgainCompletes(scene, scratch, where);
      }
    }
  }
}

TEST(CliTest, KilledAtRandomMomentsEveryFileIsOldOrNew) {
  TestDirectory scratch("maildig");
  // A packet large enough that the kills land while it is read, scanned and written.
  const std::string packet = scratch.beside("large.qwk");
  std::vector<std::pair<int, std::string>> list;
  std::vector<TestMessage> messages;
  for (int i = 0; i < 60; i++) list.emplace_back(i, "Conference " + std::to_string(i));
  for (int i = 0; i < 30000; i++) {
    messages.push_back({.conference = static_cast<uint16_t>(i % 60), .number = i, .text = std::string(200 + i % 300, 't')});
  }
  writePacketZip(packet, testPacket("LARGE", list, messages));
  const Snapshot users = {{"config.qwk", "1\r\nD:\\MINE\\\r\nMINE\r\nMine\r\n0\r\n"}};
  Scene scene{"large", users, {}, {packet}};
  const auto start = std::chrono::steady_clock::now();
  scene.fresh = importedFrom(scratch, users, {packet});
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  completeScene(scene);

  std::mt19937_64 random(20260111);
  for (int kill = 0; kill < 12; kill++) {
    restore(scratch.path(), scene.old);
    const long delay = static_cast<long>(random() % static_cast<uint64_t>(whole.count() + 1));
    const pid_t pid = startImport(scratch.path(), {}, scene.args, scratch.beside("out"), scratch.beside("err"));
    const timespec pause{delay / 1000000, delay % 1000000 * 1000};
    nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string where = "killed after " + std::to_string(delay) + " us";
    expectOldOrNew(scene, scratch, where);
    expectImportAgainCompletes(scene, scratch, where);
  }
}

}  // namespace
