// ARJ packets, which libarchive cannot read: the arj program unpacks them into a private directory.
#pragma once

#include <signal.h>

#include <string>

// A directory of this process's own (mode 0700) under TMPDIR, or /tmp, removed with everything in it
// when the object goes. While it exists, SIGINT, SIGTERM and SIGHUP wait: one that comes ends the
// process only after the directory has been removed.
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

// Unpacks the ARJ archive at `archive` into `directory`'s folder "out", every member by its last name
// component only, through arj run without a shell and with no file allowed past 1 GiB. False, with
// `problem` set, when arj is missing or fails.
bool unpackArj(const std::string& archive, const PrivateDirectory& directory, std::string& problem);
