// Reading and DOS path lookup on a POSIX file system.
#include "packet/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/dospath.h"
#include "packet/bytesource.h"

// Call it before close() or anything else that may change errno.
std::string systemProblem(std::string_view what) { return std::string(what) + ": " + strerror(errno); }

// May return fewer bytes than asked for, and 0 at the end of the file. A read interrupted by a
// signal is tried again and not reported.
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

// On READ the caller owns fd and must close it; otherwise fd is -1.
ReadStatus openForReading(const std::string& path, bool noFollow, int& fd, uint64_t& size, std::string& problem) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open up.
  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
  // No problem text is set here, as a missing file may be no error to the caller.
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
  // The problem text is already made, so close() can no longer spoil errno.
  if (fd >= 0) close(fd);
  fd = -1;
  return ReadStatus::FAILED;
}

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
    // Starts above 0 so that an empty file, which never enters the loop, counts as read.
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
      // The read met the end before the size that fstat gave. Bytes added to the file since then
      // are not read.
      problem = path + ": shortened while it was read";
    } else {
      failed = false;
    }
  }
  close(fd);
  return failed ? ReadStatus::FAILED : ReadStatus::READ;
}

void removeTree(const std::string& path) {
  struct stat status;
  // lstat looks at a link itself, so a link to a directory goes to unlink below.
  if (lstat(path.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) {
    if (DIR* dir = opendir(path.c_str())) {
      // The names are gathered and the directory closed before descending, so nothing is deleted
      // during the listing and depth costs no open descriptors.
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
  // AT_FDCWD is negative too, which is why failure is tested as -1 and not as below 0.
  const int fd = directory == "." ? AT_FDCWD : open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The open of the path that follows tells why a directory cannot be looked in.
  if (fd == -1) return directory + "/" + dosPath;
  // One byte more than the path, for the ending NUL; the string is then cut at that NUL.
  std::string resolved(dosPath.size() + 1, '\0');
  resolveDosPath(fd, dosPath.c_str(), resolved.data());
  resolved.resize(strlen(resolved.c_str()));
  if (fd != AT_FDCWD) close(fd);
  return directory == "." ? resolved : directory + "/" + resolved;
}
