// ARJ packets, which libarchive cannot read: the arj program unpacks them into a private directory.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>

// A directory of this process's own (mode 0700) under TMPDIR, or /tmp, named for the program
// (maildig-import-XXXXXX), removed with everything in it
// when the object goes. While it exists, SIGINT, SIGTERM and SIGHUP wait on its thread: one that comes
// ends the process only after the directory has been removed.
class PrivateDirectory {
 public:
  PrivateDirectory() = default;
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  bool create(std::string& problem);
  const std::string& path() const { return path_; }
  // The signal mask from before the directory was made, for programs started while it exists.
  const sigset_t& callerMask() const { return callerMask_; }

 private:
  std::string path_;
  sigset_t callerMask_;
  bool masked_ = false;
};

// The arj program on PATH, as execvp would find it; empty when there is none.
std::string findArj();

// How long arj may take to unpack an archive of `bytes` bytes: 30 seconds and one more for each whole
// MiB, far more than any real packet needs even on a slow machine.
std::chrono::seconds arjTimeLimit(uint64_t bytes);

// Unpacks the ARJ archive at `archive` into `directory`'s folder "out", every member by its last name
// component only, through arj run without a shell, in a process group of its own, with no file allowed
// past 1 GiB and for at most `limit`. False, with `problem` set, when arj is missing, fails or is stopped
// at the limit. A SIGINT, SIGTERM or SIGHUP that comes while arj runs (and that the caller does not
// ignore) stops arj at once and stays pending, to end the process once the directory is gone.
bool unpackArj(const std::string& archive, const PrivateDirectory& directory, std::chrono::seconds limit,
               std::string& problem);

// For a process of several threads that all hold SIGINT, SIGTERM and SIGHUP back, one of them waiting
// for these signals: stops every arj that runs and removes every private directory there is, and makes
// none after, so that the caller may end the process for the signal that came.
void endUnpacking();

// SIGINT, SIGTERM and SIGHUP, less those the process ignores (nohup ignores SIGHUP): the signals that
// stop arj and that PrivateDirectory holds back.
sigset_t stoppingSignals();
