// The DOS path rules on a POSIX file system, without allocation: directories are read with getdents64
// into a fixed buffer.
#include "base/dospath.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int MAX_PATH = 1024;
constexpr int MAX_NAME = 255;

// One buffer for each thread, so that threads may open files side by side.
alignas(8) thread_local char directoryEntries[8192];

// Finds a name in the directory that equals `name` without regard to ASCII letter case. Of several such
// names the smallest in byte order wins, so the choice does not depend on the directory's order.
bool findCaseless(int directory, const char* name, char* found) {
  const int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  bool any = false;
  for (;;) {
    const ssize_t n = getdents64(listing, directoryEntries, sizeof directoryEntries);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(directoryEntries + at);
      at += entry->d_reclen;
      if (strcasecmp(entry->d_name, name) != 0) continue;
      if (!any || strcmp(entry->d_name, found) < 0) {
        const size_t n = strnlen(entry->d_name, MAX_NAME);
        memcpy(found, entry->d_name, n);
        found[n] = '\0';
        any = true;
      }
    }
  }
  close(listing);
  return any;
}

// Opens one component of a path in a directory: as written, or else by its caseless match. With
// regularOnly, anything but a regular file is refused before it is opened, as opening a device can
// have effects of its own (a tape rewinds, a terminal becomes ours).
int openComponent(int directory, const char* name, int flags, bool regularOnly) {
  char found[MAX_NAME + 1];
  const char* actual = name;
  struct stat status;
  if (fstatat(directory, name, &status, 0) != 0) {
    if (errno != ENOENT || !findCaseless(directory, name, found)) return -1;
    actual = found;
    if (fstatat(directory, actual, &status, 0) != 0) return -1;
  }
  if (regularOnly && !S_ISREG(status.st_mode)) return -1;
  return openat(directory, actual, flags | O_CLOEXEC);
}

// The descriptor when it is a regular file, opened non-blocking, made blocking again; else -1, closed.
int keepRegularFile(int fd) {
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int openRegularFile(const char* path) {
  // Told before the open, which would let a writer waiting on a FIFO go; the open is non-blocking, so
  // that a FIFO put in the file's place between the test and the open cannot hold it up.
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return keepRegularFile(open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

int openDosPath(const char* path) {
  char copy[MAX_PATH];
  const size_t length = strlen(path);
  if (length == 0 || length >= sizeof copy) return -1;
  for (size_t i = 0; i <= length; i++) copy[i] = path[i] == '\\' ? '/' : path[i];

  int directory = AT_FDCWD;
  char* component = copy;
  if (*component == '/') {
    directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    while (*component == '/') component++;
  }
  int fd = -1;
  for (;;) {
    char* slash = strchr(component, '/');
    if (slash == nullptr) {
      // The last component names the file; a path ending in a separator names a directory.
      // Non-blocking, so that a FIFO put in the file's place between the test and the open cannot
      // hold the open up.
      if (*component != '\0') fd = openComponent(directory, component, O_RDONLY | O_NOCTTY | O_NONBLOCK, true);
      break;
    }
    *slash = '\0';
    const int next = openComponent(directory, component, O_RDONLY | O_DIRECTORY, false);
    if (directory != AT_FDCWD) close(directory);
    directory = next;
    if (directory < 0) return -1;
    component = slash + 1;
    while (*component == '/') component++;
  }
  if (directory != AT_FDCWD) close(directory);
  return keepRegularFile(fd);
}
