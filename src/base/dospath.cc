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

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The spelling a component is looked up under in a directory: as written when an entry of that name
// exists (or cannot be told to be missing), else the smallest name equal to it without regard to case,
// else as written. Whether the spelling names an entry; a link counts as the entry it leads to.
bool lookUp(int directory, const char* name, char* found, const char*& spelling) {
  struct stat status;
  spelling = name;
  if (fstatat(directory, name, &status, 0) == 0) return true;
  if (errno != ENOENT || !findCaseless(directory, name, found)) return false;
  spelling = found;
  return fstatat(directory, found, &status, 0) == 0;
}

// Follows a DOS path from the directory `start`, writing its resolution into `out`; whether its last
// component was found, each one before it a directory that could be opened. Each directory is looked
// in through a descriptor of its own, so that a name is looked up where the one before it was found.
bool walk(int start, const char* path, char* out) {
  int directory = start;
  bool walking = true;  // every component so far was found, and `directory` is open on the last one
  const char* at = path;
  char* written = out;
  if (isSeparator(*at)) {
    *written++ = '/';
    directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    walking = directory >= 0;
    while (isSeparator(*at)) at++;
  }
  bool found = false;
  for (;;) {
    size_t length = 0;
    while (at[length] != '\0' && !isSeparator(at[length])) length++;
    // An empty last component (the path ends in a separator) names a directory, never a file.
    char name[MAX_NAME + 1];
    char caseless[MAX_NAME + 1];
    const char* spelling = at;
    found = false;
    if (walking && length > 0 && length <= MAX_NAME) {
      memcpy(name, at, length);
      name[length] = '\0';
      found = lookUp(directory, name, caseless, spelling);
    }
    memcpy(written, spelling, length);
    written += length;
    if (at[length] == '\0') break;
    *written++ = '/';
    at += length;
    while (isSeparator(*at)) at++;
    const int next = found ? openat(directory, spelling, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (walking && directory != start) close(directory);
    directory = next;
    walking = next >= 0;
  }
  *written = '\0';
  if (walking && directory != start) close(directory);
  return found;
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
  char resolved[MAX_PATH];
  const size_t length = strlen(path);
  if (length == 0 || length >= sizeof resolved || !walk(AT_FDCWD, path, resolved)) return -1;
  return openRegularFile(resolved);
}

void resolveDosPath(int directory, const char* path, char* out) { walk(directory, path, out); }
