// Tests of running arj: the time it is given, an arj that never ends stopped at that limit, and arj
// waited for by a caller that ignores SIGCHLD.
#include "packet/arj.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "base/testsupport/processes.h"
#include "base/testsupport/testfiles.h"
#include "packet/testsupport/testpackets.h"

namespace {

TEST(ArjTest, TheTimeLimitIsThirtySecondsAndOneMoreForEachMebibyte) {
  constexpr uint64_t MIB = uint64_t{1} << 20;
  const struct {
    uint64_t bytes;
    long seconds;
  } cases[] = {
      {0, 30}, {679, 30}, {MIB - 1, 30}, {MIB, 31}, {5 * MIB + 7, 35}, {1024 * MIB, 1054},
  };
  for (const auto& c : cases) EXPECT_EQ(arjTimeLimit(c.bytes).count(), c.seconds) << c.bytes;
}

TEST(ArjTest, AnArjThatNeverEndsIsStoppedAtTheLimitAndItsDirectoryRemoved) {
  TestDirectory scratch;
  const std::string packet = scratch.beside("p.qwk"), started = scratch.beside("started");
  writeTestFile(packet, "\x60\xEA an ARJ archive");
  const StandInProgram arj(scratch.beside("bin"), "arj", "echo $$ > " + started + "\nwhile :; do :; done\n");
  std::string problem, unpacked;
  {
    PrivateDirectory directory;
    ASSERT_TRUE(directory.create(problem)) << problem;
    unpacked = directory.path();
    EXPECT_FALSE(unpackArj(packet, directory, std::chrono::seconds(1), problem));
  }
  EXPECT_EQ(problem, "arj did not finish unpacking the ARJ archive in 1 second; it was stopped");
  ASSERT_TRUE(fileExists(started)) << "arj never started";
  EXPECT_FALSE(processRunning(static_cast<pid_t>(std::stol(readFile(started)))));
  EXPECT_FALSE(fileExists(unpacked));
}

// A process started with SIGCHLD ignored (as some daemons start their children) has its children
// reaped for it; arj's status must still be read, and the caller's disposition is given back.
TEST(ArjTest, ArjIsWaitedForWhenTheCallerIgnoresSigchld) {
  TestDirectory scratch;
  const std::string packet = scratch.beside("p.qwk");
  writeTestFile(packet, "\x60\xEA an ARJ archive");
  const StandInProgram arj(scratch.beside("bin"), "arj", "echo unpacked > CONTROL.DAT\n");
  struct sigaction ignored {}, caller {}, after {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignored, &caller), 0);
  std::string problem;
  bool unpacked = false;
  {
    PrivateDirectory directory;
    ASSERT_TRUE(directory.create(problem)) << problem;
    unpacked = unpackArj(packet, directory, std::chrono::seconds(10), problem);
    EXPECT_EQ(readFile(directory.path() + "/out/CONTROL.DAT"), "unpacked\n");
  }
  sigaction(SIGCHLD, nullptr, &after);
  sigaction(SIGCHLD, &caller, nullptr);
  EXPECT_TRUE(unpacked) << problem;
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
