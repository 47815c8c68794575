// Positioned reads that go on until the span is read or the file ends, and the size they end at.
#include "base/readat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

size_t readAt(int fd, void* into, size_t size, int64_t offset) {
  uint8_t* bytes = static_cast<uint8_t*>(into);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, bytes + done, size - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t fileSizeOf(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 ? status.st_size : 0;
}
