// The mapped windows of a message file, and the reads that stand in for them.
#include "search/filewindow.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/readat.h"

namespace {

// Windows start at file offsets that are multiples of this, at addresses with the same remainder:
// where the page cache holds a file in folios of this size, each can then be mapped by one entry of
// the page table instead of 512.
constexpr int64_t LARGE_ALIGNMENT = 2 * 1024 * 1024;

// Lets the pages of the window mapped last go. A mapping put over them would drop them itself, but
// while it holds the process's address space for itself, where the scans of the other threads wait for
// it (at their page faults and their own windows' maps); this drops them while they go on.
void dropWindow(FileViews& views) {
  if (views.mappedStart >= 0) madvise(views.base, views.mappedLength, MADV_DONTNEED);
}

// Puts inaccessible anonymous memory over the room, or readable and writable memory for reads.
bool clearRoom(FileViews& views, bool writable) {
  dropWindow(views);
  void* at = mmap(views.base, views.size, writable ? PROT_READ | PROT_WRITE : PROT_NONE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  return at != MAP_FAILED;
}

bool reserveRoom(FileViews& views) {
  if (views.base != nullptr) return true;
  const size_t size = MAX_SCAN_WINDOW + LARGE_ALIGNMENT;
  void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return false;
  views.reserved = static_cast<uint8_t*>(at);
  views.reservedSize = size;
  const uintptr_t address = reinterpret_cast<uintptr_t>(at);
  views.base = views.reserved + (LARGE_ALIGNMENT - address % LARGE_ALIGNMENT) % LARGE_ALIGNMENT;
  views.size = MAX_SCAN_WINDOW;
  return true;
}

FileView readView(FileViews& views, int64_t offset, uint32_t wanted) {
  const uint32_t length = static_cast<uint32_t>(readAt(views.fd, views.base, wanted, offset));
  return {views.base, length, length < wanted, false};
}

bool mapWindow(FileViews& views, int64_t offset) {
  const int64_t start = offset / views.alignment * views.alignment;
  const int64_t rest = views.fileSize - start;
  const uint32_t length = rest < views.window ? static_cast<uint32_t>(rest) : views.window;
  dropWindow(views);
  void* at = mmap(views.base, length, PROT_READ, MAP_SHARED | MAP_FIXED, views.fd, start);
  if (at == MAP_FAILED) return false;
  views.mappedStart = start;
  views.mappedLength = length;
  return true;
}

}  // namespace

FileViews::~FileViews() {
  if (reserved != nullptr) munmap(reserved, reservedSize);
}

void beginFileView(FileViews& views, int fd, uint32_t window, uint32_t chunk) {
  views.fd = fd;
  views.page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uint32_t least = chunk + static_cast<uint32_t>(views.page);
  views.window = window == 0 ? 0 : window < least ? least : window > MAX_SCAN_WINDOW ? MAX_SCAN_WINDOW : window;
  // The largest power of two that leaves room for a chunk after a window's start, up to LARGE_ALIGNMENT.
  views.alignment = static_cast<int64_t>(views.page);
  while (views.alignment * 2 <= LARGE_ALIGNMENT && views.alignment * 2 + chunk <= views.window) views.alignment *= 2;
  views.fileSize = fileSizeOf(fd);
  views.mappedStart = -1;
  views.mappedLength = 0;
  views.reading = window == 0;
  // Without room (the process out of address space) there is nothing to map or read into, and the
  // views are empty.
  if (reserveRoom(views) && views.reading) clearRoom(views, true);
}

FileView fileViewAt(FileViews& views, int64_t offset, uint32_t wanted) {
  if (views.base == nullptr) return {nullptr, 0, true, false};
  if (views.reading) return readView(views, offset, wanted);
  // A file that grew since it was last seen is read to its new end, as the reads would.
  if (offset + wanted > views.fileSize) views.fileSize = fileSizeOf(views.fd);
  if (offset >= views.fileSize) return {views.base, 0, true, true};
  const int64_t end = offset + wanted < views.fileSize ? offset + wanted : views.fileSize;
  if (views.mappedStart < 0 || offset < views.mappedStart || end > views.mappedStart + views.mappedLength) {
    if (!mapWindow(views, offset)) {
      readFileFromNowOn(views);
      return readView(views, offset, wanted);
    }
  }
  const uint32_t length = static_cast<uint32_t>(end - offset);
  return {views.base + (offset - views.mappedStart), length, length < wanted, true};
}

bool fileStillHolds(const FileViews& views, int64_t offset, const FileView& view) {
  return !view.mapped || offset + view.length <= fileSizeOf(views.fd);
}

void readFileFromNowOn(FileViews& views) {
  views.reading = true;
  views.mappedStart = -1;
  clearRoom(views, true);
}

void endFileView(FileViews& views) {
  if (views.base != nullptr) clearRoom(views, false);
  views.mappedStart = -1;
}
