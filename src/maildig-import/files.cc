// Reading, durable replacement and DOS path lookup on a POSIX file system.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/dospath.h"
#include "bytesource.h"

namespace {

// Loops because write() may take fewer bytes than it was given. On failure errno is still that of
// the write, which the caller's message depends on. Empty data succeeds without a system call.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// Reads errno, so it has to come before any cleanup call that could change it, or errno must be
// saved and put back first.
std::string systemProblem(std::string_view what) { return std::string(what) + ": " + strerror(errno); }

// May return fewer bytes than asked for, and 0 at the end of the file. A read broken off by a
// signal is repeated; other errors give -1 and leave their text in problem_.
ptrdiff_t FileSource::read(uint8_t* out, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, out, n);
    if (got >= 0) return got;
    if (errno != EINTR) {
      problem_ = strerror(errno);
      return -1;
    }
  }
}

// On READ the caller owns fd and has to close it; on any other result fd is -1. MISSING leaves
// problem unset, so callers can treat an absent file as no error. With noFollow a symbolic link as
// the last part of the path makes the open fail.
ReadStatus openForReading(const std::string& path, bool noFollow, int& fd, uint64_t& size, std::string& problem) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open up.
  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0 && errno == ENOENT) return ReadStatus::MISSING;
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    problem = systemProblem(path);
  } else if (!S_ISREG(status.st_mode)) {
    problem = path + ": not a regular file";
  } else {
    size = static_cast<uint64_t>(status.st_size);
    return ReadStatus::READ;
  }
  if (fd >= 0) close(fd);
  fd = -1;
  return ReadStatus::FAILED;
}

// Reads as many bytes as the file had when it was opened: what is appended later is left out, and
// a file that shrinks meanwhile is a failure. The limit is inclusive. After a failure bytes may
// hold a partly filled buffer.
ReadStatus readWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& problem) {
  int fd = -1;
  uint64_t size = 0;
  const ReadStatus opened = openForReading(path, false, fd, size, problem);
  if (opened != ReadStatus::READ) return opened;
  bool failed = true;
  if (size > limit) {
    problem = path + ": larger than " + std::to_string(limit >> 20) + " MiB";
  } else {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    // Starts non-zero because 0 stands for the end of the file and would stop the loop before its
    // first read. An interrupted read leaves -1 here, which lets the loop go round again.
    ssize_t n = 1;
    while (done < bytes.size() && n != 0) {
      n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      done += static_cast<size_t>(n);
    }
    if (n < 0) {
      problem = systemProblem(path);
    } else if (done < bytes.size()) {
      problem = path + ": shortened while it was read";
    } else {
      failed = false;
    }
  }
  close(fd);
  return failed ? ReadStatus::FAILED : ReadStatus::READ;
}

// The same directory means the same file system, which rename() needs to replace the file in one
// step.
std::string tempPathFor(const std::string& path) { return path + ".tmp"; }

bool FileReplacement::begin(const std::string& path, std::string& problem) {
  path_ = path;
  const std::string temp = tempPathFor(path);
  // A leftover from an interrupted run would make the exclusive open below fail; having none to
  // remove is no error.
  if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
    problem = systemProblem(temp);
    return false;
  }
  struct stat old;
  existed_ = stat(path.c_str(), &old) == 0;
  fd_ = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    problem = systemProblem(temp);
    return false;
  }
  // The mode given to open() is narrowed by the umask, so the old file's permission bits are set
  // explicitly. The mask drops the file type from st_mode.
  if (existed_ && fchmod(fd_, old.st_mode & 07777) != 0) return fail(problem);
  return true;
}

// Closing and unlinking in abandon() can overwrite errno, so the original failure is saved around
// it for the message.
bool FileReplacement::fail(std::string& problem) {
  const int failure = errno;
  abandon();
  errno = failure;
  problem = systemProblem("writing " + path_);
  return false;
}

bool FileReplacement::write(std::string_view data, std::string& problem) {
  return writeAll(fd_, data) || fail(problem);
}

// The contents are flushed before the rename, so the final name cannot reach the disk ahead of its
// data. The new directory entry is not flushed here; that takes syncDirectory().
bool FileReplacement::commit(std::string& problem) {
  if (fsync(fd_) != 0) return fail(problem);
  const int fd = fd_;
  // Cleared before close(), since the descriptor must not be closed a second time, even when
  // close() reports an error. From here abandon() does nothing, so the failure branch unlinks the
  // temporary file itself.
  fd_ = -1;
  if (close(fd) != 0 || rename(tempPathFor(path_).c_str(), path_.c_str()) != 0) {
    const int failure = errno;
    unlink(tempPathFor(path_).c_str());
    errno = failure;
    problem = systemProblem("writing " + path_);
    return false;
  }
  return true;
}

void FileReplacement::abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(tempPathFor(path_).c_str());
}

bool replaceFile(const std::string& path, std::span<const std::string_view> parts, std::string& problem) {
  FileReplacement file;
  if (!file.begin(path, problem)) return false;
  for (const std::string_view part : parts) {
    if (!file.write(part, problem)) return false;
  }
  return file.commit(problem);
}

void removeTree(const std::string& path) {
  struct stat status;
  // lstat() does not follow links, so a link to a directory is unlinked and the tree it points to
  // stays.
  if (lstat(path.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) {
    if (DIR* dir = opendir(path.c_str())) {
      // The names are gathered and the directory closed before going deeper, so entries are not
      // removed while being listed and descriptors do not pile up with depth.
      std::vector<std::string> names;
      while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
      }
      closedir(dir);
      for (const std::string& name : names) removeTree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

std::string dosPathOnDisk(const std::string& directory, const std::string& dosPath) {
  const int fd = directory == "." ? AT_FDCWD : open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The open of the path that follows tells why a directory cannot be looked in.
  if (fd == -1) return directory + "/" + dosPath;
  // One byte more than the DOS path for the terminating NUL; the string is then cut to the length
  // actually written.
  std::string resolved(dosPath.size() + 1, '\0');
  resolveDosPath(fd, dosPath.c_str(), resolved.data());
  resolved.resize(strlen(resolved.c_str()));
  if (fd != AT_FDCWD) close(fd);
  return directory == "." ? resolved : directory + "/" + resolved;
}

// Walks up to the first directory that exists, then creates downwards. For "a/b/c" with neither
// directory there, missing is "a/b", "a"; "a" is made first, and changed receives "." and then
// "a".
bool makeParentDirectories(const std::string& path, std::set<std::string>& changed, std::string& problem) {
  std::vector<std::string> missing;
  struct stat status;
  for (std::string dir = parentOf(path); dir != "." && dir != "/" && stat(dir.c_str(), &status) != 0;
       dir = parentOf(dir)) {
    missing.push_back(dir);
  }
  for (auto dir = missing.rbegin(); dir != missing.rend(); ++dir) {
    if (mkdir(dir->c_str(), 0755) != 0 && errno != EEXIST) {
      problem = systemProblem(*dir);
      return false;
    }
    changed.insert(parentOf(*dir));
  }
  return true;
}

bool syncDirectory(const std::string& directory, std::string& problem) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = fd >= 0 && fsync(fd) == 0;
  if (!ok) problem = systemProblem(directory);
  if (fd >= 0) close(fd);
  return ok;
}

// "a/b" gives "a", "/x" gives "/" and "x" gives ".". The last two results are where the upward
// walk in makeParentDirectories ends.
std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool lockCurrentDirectory(std::string& problem) {
  // The descriptor stays open, and so the lock held, until the process ends.
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problem = systemProblem("the current directory");
    return false;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting, which tells a
  // second import apart from a real error.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem = errno == EWOULDBLOCK ? "another maildig-import is working in this directory"
                                   : systemProblem("locking the current directory");
    close(fd);
    return false;
  }
  return true;
}
