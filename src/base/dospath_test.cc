// Tests of opening DOS-style paths: backslashes, letter case, and only regular files.
#include "base/dospath.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <string>

#include "base/testsupport/testdirectory.h"

namespace {

std::string contentsOf(int fd) {
  char buffer[64];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  return std::string(buffer, n > 0 ? n : 0);
}

TEST(DosPathTest, PathsResolveByTheDosRules) {
  TestDirectory dir;
  std::filesystem::create_directories("Boards/bbs1");
  std::filesystem::create_directories("Boards/Dir.msg");
  writeTestFile("Boards/bbs1/Conf1", "conf1");
  writeTestFile("Boards/bbs1/CONF2", "upper");
  writeTestFile("Boards/bbs1/conf2", "lower");  // both differ from "Conf2": the smaller name wins
  writeTestFile("Boards/bbs1/exact", "exact");
  writeTestFile("Boards/bbs1/EXACT", "EXACT");
  mkfifo("Boards/bbs1/fifo", 0600);
  struct Case {
    std::string path;
    const char* contents;  // nullptr: the open must fail
  };
  const Case cases[] = {
      {"BOARDS\\BBS1\\CONF1", "conf1"},
      {"boards\\bbs1\\conf1", "conf1"},
      {"Boards/bbs1/Conf1", "conf1"},
      {"BOARDS\\\\BBS1\\CONF1", "conf1"},         // a doubled separator
      {"Boards\\bbs1\\Conf2", "upper"},
      {"Boards\\bbs1\\exact", "exact"},           // a name that exists as written is taken as written
      {"Boards\\bbs1\\EXACT", "EXACT"},
      {dir.path() + "\\Boards\\BBS1\\conf1", "conf1"},  // absolute
      {"BOARDS\\BBS1\\CONF3", nullptr},
      {"BOARDS\\BBS1\\", nullptr},                // an empty file name names the directory
      {"BOARDS\\DIR.MSG", nullptr},               // a directory in place of a file
      {"\\", nullptr},                            // no boards at all: the root directory
      {"", nullptr},
      {"BOARDS\\BBS1\\FIFO", nullptr},            // must not hang waiting for a writer
      {"\\DEV\\NULL", nullptr},                    // a device
      {"BOARDS\\BBS1\\CONF1\\X", nullptr},
      {"D:\\BOARDS\\BBS1\\CONF1", nullptr},
  };
  for (const Case& c : cases) {
    const int fd = openDosPath(c.path.c_str());
    if (c.contents == nullptr) {
      EXPECT_LT(fd, 0) << c.path;
      if (fd >= 0) close(fd);
    } else {
      ASSERT_GE(fd, 0) << c.path;
      EXPECT_EQ(contentsOf(fd), c.contents) << c.path;
    }
  }
}

// The contents of an opened file, or "(none)" when nothing was opened.
std::string openedOrNone(int fd) { return fd < 0 ? "(none)" : contentsOf(fd); }

TEST(DosPathTest, AResolutionIsWhereOpenDosPathLooks) {
  namespace fs = std::filesystem;
  TestDirectory dir;
  fs::create_directories("Boards/bbs1");
  writeTestFile("Boards/bbs1/Conf1", "conf1");
  writeTestFile("Boards/bbs1/CONF4", "beside a dangling link");
  fs::create_symlink("nowhere", "Boards/bbs1/conf4");
  writeTestFile("Boards/bbs1/CONF5", "beside a directory");
  fs::create_directory("Boards/bbs1/conf5");
  fs::create_symlink("Boards", "Linked");
  fs::create_directory("OLD");
  writeTestFile("OLD/FILE", "old");
  fs::create_symlink("nowhere", "old");
  struct Case {
    std::string path;
    std::string resolved;
  };
  const Case cases[] = {
      {"BOARDS\\BBS1\\CONF1", "Boards/bbs1/Conf1"},
      {"Boards/bbs1/Conf1", "Boards/bbs1/Conf1"},
      {"BOARDS\\\\BBS1//CONF1", "Boards/bbs1/Conf1"},
      {dir.path() + "\\Boards\\BBS1\\conf1", dir.path() + "/Boards/bbs1/Conf1"},
      {"LINKED\\BBS1\\CONF1", "Linked/bbs1/Conf1"},     // a link to a directory is that directory
      {"BOARDS\\BBS1\\conf4", "Boards/bbs1/CONF4"},     // a dangling link of the exact name is missing
      {"old\\file", "OLD/FILE"},
      {"BOARDS\\BBS1\\conf5", "Boards/bbs1/conf5"},     // a directory of the exact name is what is there
      {"BOARDS\\BBS1\\CONF3", "Boards/bbs1/CONF3"},     // missing: as written from there on
      {"BOARDS\\NEW\\C0001.MSG", "Boards/NEW/C0001.MSG"},
      {"BOARDS\\BBS1\\CONF1\\X", "Boards/bbs1/Conf1/X"},
      {"BOARDS\\", "Boards/"},
      {"\\", "/"},
  };
  for (const Case& c : cases) {
    std::string out(c.path.size() + 1, '#');
    resolveDosPath(AT_FDCWD, c.path.c_str(), out.data());
    EXPECT_EQ(std::string(out.c_str()), c.resolved) << c.path;
    EXPECT_EQ(openedOrNone(openDosPath(c.path.c_str())), openedOrNone(openRegularFile(c.resolved.c_str()))) << c.path;
  }

  const int boards = open("Boards", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  char within[32];
  resolveDosPath(boards, "BBS1\\CONF1", within);
  close(boards);
  EXPECT_STREQ(within, "bbs1/Conf1");

  // A file made where a missing path resolves is the one that openDosPath opens from then on.
  for (const char* path : {"BOARDS\\BBS1\\CONF3", "BOARDS\\NEW\\C0001.MSG", "GONE"}) {
    char made[32];
    resolveDosPath(AT_FDCWD, path, made);
    if (fs::path(made).has_parent_path()) fs::create_directories(fs::path(made).parent_path());
    writeTestFile(made, path);
    EXPECT_EQ(openedOrNone(openDosPath(path)), path);
  }
}

// Whether thread tid of this process sleeps in the kernel (state S in /proc).
bool sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

TEST(DosPathTest, AFifoInTheFilesPlaceIsNeverOpened) {
  // A writer waiting in open for a reader would be let go by any open of the FIFO for reading.
  TestDirectory dir;
  mkfifo("FIFO", 0600);
  std::atomic<pid_t> writerTid{0};
  auto writer = std::async(std::launch::async, [&writerTid] {
    writerTid = gettid();
    return open("FIFO", O_WRONLY | O_CLOEXEC);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((writerTid == 0 || !sleeping(writerTid)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_LT(openDosPath("fifo"), 0);
  EXPECT_LT(openRegularFile("FIFO"), 0);
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  const int reader = open("FIFO", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int fd = writer.get();
  EXPECT_GE(fd, 0);
  close(fd);
  close(reader);
}

TEST(DosPathTest, NothingIsLeftOpen) {
  TestDirectory dir;
  writeTestFile("FILE", "x");
  const int probe = dup(0);
  close(probe);
  for (int i = 0; i < 100; i++) {
    close(openDosPath("file"));
    EXPECT_LT(openDosPath("nothing\\file"), 0);
    EXPECT_EQ(contentsOf(openRegularFile("FILE")), "x");
    EXPECT_LT(openRegularFile("."), 0);
    EXPECT_LT(openRegularFile("file"), 0);  // the exact name only
    char resolved[16];
    resolveDosPath(AT_FDCWD, "\\TMP\\FILE\\X", resolved);
  }
  const int after = dup(0);
  close(after);
  EXPECT_EQ(after, probe);
}

}  // namespace
