// The fuzz input as a file, and the split into expression and rest.
#include "fuzzfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/scanstate.h"

namespace {

// Loops because write may take fewer bytes than asked; a return of 0 aborts as well, so the loop
// cannot spin.
void writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) {
      perror("fuzz: write");
      abort();
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

char fuzzDirectory[4096];
// -1 until the first enterFuzzDirectory, then a descriptor kept open so that leaveFuzzDirectory
// can return by fchdir.
int startDirectory = -1;

// The directory holds only the files the target wrote, so it goes with them when the process ends.
void removeFuzzDirectory() {
  DIR* directory = opendir(fuzzDirectory);
  if (directory == nullptr) return;
  for (const dirent* entry; (entry = readdir(directory)) != nullptr;)
    if (entry->d_name[0] != '.') unlinkat(dirfd(directory), entry->d_name, 0);
  closedir(directory);
  rmdir(fuzzDirectory);
}

}  // namespace

// The first call makes the directory and registers its removal; later calls only change into it,
// so files from earlier inputs are still there.
void enterFuzzDirectory() {
  if (startDirectory < 0) {
    const char* tmp = getenv("TMPDIR");
    snprintf(fuzzDirectory, sizeof fuzzDirectory, "%s/maildig-fuzz-XXXXXX",
             tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startDirectory < 0 || mkdtemp(fuzzDirectory) == nullptr) {
      perror("fuzz: temporary directory");
      abort();
    }
    atexit(removeFuzzDirectory);
  }
  if (chdir(fuzzDirectory) != 0) {
    perror("fuzz: temporary directory");
    abort();
  }
}

void leaveFuzzDirectory() {
  if (fchdir(startDirectory) != 0) {
    perror("fuzz: start directory");
    abort();
  }
}

// The name is relative, so it lands in the current directory; O_TRUNC keeps a longer earlier input
// from leaving its tail behind.
void writeFuzzFile(const char* name, const uint8_t* data, size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    perror("fuzz: open");
    abort();
  }
  writeAll(fd, data, size);
  close(fd);
}

// The caller owns the descriptor and must close it; its offset stands at the end of the data.
int memoryFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) {
    perror("fuzz: memfd_create");
    abort();
  }
  writeAll(fd, data, size);
  return fd;
}

SplitInput splitFuzzInput(const uint8_t* data, size_t size) {
  const size_t look = size < 64 ? size : 64;
  const void* nul = memchr(data, 0, look);
  if (nul != nullptr) {
    const size_t length = static_cast<const uint8_t*>(nul) - data;
    return {std::string(reinterpret_cast<const char*>(data), length), data + length + 1, size - length - 1};
  }
  const size_t length = size < 63 ? size : 63;
  return {std::string(reinterpret_cast<const char*>(data), length), data + length, size - length};
}

void chooseScanBuffer(ScanState& state, uint8_t selector) {
  const uint32_t chunk = selector == 0 ? MAX_SCAN_BUFFER : MIN_SCAN_BUFFER + (selector - 1u) * 97u;
  state.chunkSize = chunk;
  const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  state.windowSize = selector == 0 ? MAX_SCAN_WINDOW : selector % 4 == 0 ? 0 : chunk + selector % 4 * 3 * page;
  state.readSmallPages = selector / 4 % 2 == 0;
}

// abort runs no atexit handlers, so the temporary directory remains after a failure.
void fuzzFailure(const char* file, int line, const char* condition) {
  fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
  abort();
}
