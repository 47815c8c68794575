// Durable replacement, directories and the import's lock on a POSIX file system.
#include "filewrites.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// A write may be partial: if 4 of 10 bytes are taken, the next round offers the remaining 6.
// Interrupted calls are repeated, and on failure errno is left for fail() to report.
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

std::string tempPathFor(const std::string& path) { return path + ".tmp"; }

// Has to succeed before write() or commit(). The temporary name is fixed, so a file left by an
// interrupted import is removed first; O_EXCL then ensures that the file opened is a new one.
bool FileReplacement::begin(const std::string& path, std::string& problem) {
  path_ = path;
  const std::string temp = tempPathFor(path);
  if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
    problem = systemProblem(temp);
    return false;
  }
  struct stat old;
  // Any failure of stat() counts as no old file, and the new one then gets 0644 less the umask.
  existed_ = stat(path.c_str(), &old) == 0;
  fd_ = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    problem = systemProblem(temp);
    return false;
  }
  if (existed_ && fchmod(fd_, old.st_mode & 07777) != 0) return fail(problem);
  return true;
}

// Returns false in every case, so callers can return its result directly. It also closes the
// descriptor, so a replacement that failed needs a new begin() before more is written.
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

// Order matters: flush, close, then rename. If closing or renaming fails, the temporary file is
// removed and path keeps its old contents.
bool FileReplacement::commit(std::string& problem) {
  if (fsync(fd_) != 0) return fail(problem);
  const int fd = fd_;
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

// Does nothing without an open descriptor, so the destructor can call it after a commit or an
// earlier failure.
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

// A directory that appears between the stat() and the mkdir() is accepted through EEXIST. On
// failure the directories already made stay, with their parents in changed.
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
  // The message is built before close(), which could replace the errno of the failed open or
  // fsync.
  if (!ok) problem = systemProblem(directory);
  if (fd >= 0) close(fd);
  return ok;
}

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
  // The lock belongs to the open descriptor, so the kernel drops it when the process ends, however
  // that happens, and no stale lock is left behind.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem = errno == EWOULDBLOCK ? "another maildig-import is working in this directory"
                                   : systemProblem("locking the current directory");
    close(fd);
    return false;
  }
  return true;
}
