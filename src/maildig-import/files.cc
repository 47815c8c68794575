// Reading, durable replacement and DOS path lookup on a POSIX file system.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "progress.h"

namespace {

constexpr size_t WRITE_CHUNK = 1 << 20;  // progress is told after each chunk

bool writeAll(int fd, std::string_view data, Progress* progress) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), std::min(data.size(), WRITE_CHUNK));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
    if (progress != nullptr) progress->advance(static_cast<uint64_t>(n));
  }
  return true;
}

}  // namespace

std::string findCaseless(const std::string& directory, const std::string& name) {
  struct stat status;
  const std::string exact = directory == "." ? name : directory + "/" + name;
  if (lstat(exact.c_str(), &status) == 0) return name;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return name;
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 && (found.empty() || found > entry->d_name)) {
      found = entry->d_name;
    }
  }
  closedir(dir);
  return found.empty() ? name : found;
}

std::string systemProblem(std::string_view what) { return std::string(what) + ": " + strerror(errno); }

ReadStatus readWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& problem) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the open up.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return ReadStatus::MISSING;
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    problem = systemProblem(path);
  } else if (!S_ISREG(status.st_mode)) {
    problem = path + ": not a regular file";
  } else if (static_cast<uint64_t>(status.st_size) > limit) {
    problem = path + ": larger than " + std::to_string(limit >> 20) + " MiB";
  } else {
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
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
    }
  }
  if (fd >= 0) close(fd);
  return problem.empty() ? ReadStatus::READ : ReadStatus::FAILED;
}

std::string tempPathFor(const std::string& path) { return path + ".tmp"; }

bool replaceFile(const std::string& path, std::span<const std::string_view> parts, Progress* progress,
                 std::string& problem) {
  const std::string temp = tempPathFor(path);
  if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
    problem = systemProblem(temp);
    return false;
  }
  struct stat old;
  const bool existed = stat(path.c_str(), &old) == 0;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    problem = systemProblem(temp);
    return false;
  }
  // The errno of the first step that failed; every later step but close is skipped.
  int failure = 0;
  const auto step = [&failure](bool done) {
    if (!done && failure == 0) failure = errno;
  };
  if (existed) step(fchmod(fd, old.st_mode & 07777) == 0);
  for (const std::string_view part : parts) {
    if (failure == 0) step(writeAll(fd, part, progress));
  }
  if (failure == 0) step(fsync(fd) == 0);
  step(close(fd) == 0);
  if (failure == 0) step(rename(temp.c_str(), path.c_str()) == 0);
  if (failure != 0) {
    unlink(temp.c_str());
    errno = failure;
    problem = systemProblem("writing " + path);
    return false;
  }
  return true;
}

std::string resolveDosPath(std::string_view dosPath) {
  std::string resolved;
  std::string directory = ".";
  if (!dosPath.empty() && (dosPath.front() == '/' || dosPath.front() == '\\')) resolved = directory = "/";
  size_t at = 0;
  while (at <= dosPath.size()) {
    const size_t end = std::min(dosPath.find_first_of("/\\", at), dosPath.size());
    const std::string name(dosPath.substr(at, end - at));
    at = end + 1;
    if (name.empty()) continue;
    const std::string entry = findCaseless(directory, name);
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    resolved += entry;
    directory = resolved;
  }
  return resolved;
}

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
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem = errno == EWOULDBLOCK ? "another maildig-import is working in this directory"
                                   : systemProblem("locking the current directory");
    close(fd);
    return false;
  }
  return true;
}
