// Tests of running arj: the time it is given, and an arj that never ends stopped at that limit.
#include "arj.h"

#include <gtest/gtest.h>

#include <string>

#include "testpackets.h"

namespace {

// Only whole mebibytes add to the thirty seconds: one byte short of the first still gives 30, and
// 5 MiB plus 7 bytes gives 30 + 5 = 35.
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
  ScratchDirectory scratch;
  const std::string packet = scratch.beside("p.qwk"), started = scratch.beside("started");
  writeFile(packet, "\x60\xEA an ARJ archive");
  // The script records its own process id, then loops on shell builtins, so that id is the process
  // checked below.
  const StandInProgram arj(scratch.beside("bin"), "arj", "echo $$ > " + started + "\nwhile :; do :; done\n");
  std::string problem, unpacked;
  {
    // The destructor removes the tree, so this block must close before the checks; the path is
    // kept outside it.
    PrivateDirectory directory;
    ASSERT_TRUE(directory.create(problem)) << problem;
    unpacked = directory.path();
    EXPECT_FALSE(unpackArj(packet, directory, std::chrono::seconds(1), problem));
  }
  EXPECT_EQ(problem, "arj did not finish unpacking the ARJ archive in 1 second; it was stopped");
  // An assertion, because stol below throws on text without a number.
  ASSERT_TRUE(fileExists(started)) << "arj never started";
  EXPECT_FALSE(processRunning(static_cast<pid_t>(std::stol(readFile(started)))));
  EXPECT_FALSE(fileExists(unpacked));
}

}  // namespace
