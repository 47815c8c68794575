// Test support: programs started as a user starts them, stand-ins for programs on PATH, and waits with
// a deadline.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Starts the program words[0] (looked up on PATH) in `directory` with its input from /dev/null and its
// output to `out` and `err` files, or standard error to the descriptor errFd when it is not -1.
pid_t spawnIn(const std::string& directory, std::vector<std::string> words, const std::string& out,
              const std::string& err, int errFd = -1);

// A program of shell commands (a stand-in for arj, say), first on PATH from now until the object goes.
class StandInProgram {
 public:
  StandInProgram(const std::string& directory, const std::string& name, const std::string& script);
  ~StandInProgram();
  StandInProgram(const StandInProgram&) = delete;
  StandInProgram& operator=(const StandInProgram&) = delete;

 private:
  std::string savedPath_;
};

// Whether a process is still running: false once it has ended, reaped or not.
bool processRunning(pid_t pid);

// Waits up to `seconds` for a condition, looking every 10 ms; whether it came to hold.
bool waitUntil(const std::function<bool()>& condition, int seconds);
