// Starting programs, standing in for them, and waiting for them.
#include "base/testsupport/processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/testsupport/testdirectory.h"
#include "base/testsupport/testfiles.h"

extern char** environ;

namespace {

// A step the test cannot go on without: its failure ends the test.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

StandInProgram::StandInProgram(const std::string& directory, const std::string& name, const std::string& script) {
  const std::string program = directory + "/" + name;
  writeTestFile(program, "#!/bin/sh\n" + script);
  check(chmod(program.c_str(), 0755) == 0, program);
  savedPath_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (directory + ":" + savedPath_).c_str(), 1);
}

StandInProgram::~StandInProgram() { setenv("PATH", savedPath_.c_str(), 1); }

bool processRunning(pid_t pid) {
  // The state is the field after the command's name, which ends in the last ')'.
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

bool waitUntil(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

pid_t spawnIn(const std::string& directory, std::vector<std::string> words, const std::string& out,
              const std::string& err, int errFd) {
  std::vector<char*> argv;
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
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = -1;
  // argv[0] is searched on PATH, so that a prefix may name a tool such as strace.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  errno = failed;
  check(failed == 0, argv[0]);
  return pid;
}
