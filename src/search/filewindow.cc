// The mapped windows of a message file, and the reads that stand in for them.
#include "search/filewindow.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "base/readat.h"
#include "search/busguard.h"

namespace {

// Windows start at file offsets that are multiples of this, at addresses with the same remainder:
// where the page cache holds a file in folios of this size, each can then be mapped by one entry of
// the page table instead of 512.
constexpr int64_t LARGE_ALIGNMENT = 2 * 1024 * 1024;

// What a fault on a file's small pages maps: the kernel's fault-around, 16 pages.
constexpr uintptr_t FAULT_AROUND = 64 * 1024;

int64_t threadFaults() {
  struct rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_minflt : 0;
}

// The places of a window just mapped, FAULT_AROUND apart from its start, that tell the size of its
// pages: each takes a fault of its own where the pages are small, and one fault maps a large folio's
// 2 MiB (or some hundreds of KiB, in a file of folios of mixed sizes).
constexpr int PROBES = 16;

struct PageProbe {
  const volatile uint8_t* start;
  int places;
  int faults;
};

void probePages(void* context) {
  PageProbe& probe = *static_cast<PageProbe*>(context);
  const int64_t before = threadFaults();
  for (int i = 0; i < probe.places; i++) (void)probe.start[i * FAULT_AROUND];
  probe.faults = static_cast<int>(threadFaults() - before);
}

// Lets the pages of the window mapped last go. A mapping put over them would drop them itself, but
// while it holds the process's address space for itself, where the scans of the other threads wait for
// it (at their page faults and their own windows' maps); this drops them while they go on.
void dropWindow(FileViews& views) {
  if (views.mappedStart >= 0) madvise(views.base, views.mappedLength, MADV_DONTNEED);
}

// Puts inaccessible anonymous memory over the windows' room.
void clearRoom(FileViews& views) {
  dropWindow(views);
  views.mappedStart = -1;
  mmap(views.base, views.size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
}

// The windows' room, and after it the read buffer, readable and writable from the start: a scan turns
// from mapping to reading and back without remapping either.
bool reserveRoom(FileViews& views) {
  if (views.base != nullptr) return true;
  const size_t size = MAX_SCAN_WINDOW + MAX_SCAN_BUFFER + LARGE_ALIGNMENT;
  void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return false;
  const uintptr_t address = reinterpret_cast<uintptr_t>(at);
  uint8_t* base = static_cast<uint8_t*>(at) + (LARGE_ALIGNMENT - address % LARGE_ALIGNMENT) % LARGE_ALIGNMENT;
  if (mprotect(base + MAX_SCAN_WINDOW, MAX_SCAN_BUFFER, PROT_READ | PROT_WRITE) != 0) {
    munmap(at, size);
    return false;
  }
  views.reserved = static_cast<uint8_t*>(at);
  views.reservedSize = size;
  views.base = base;
  views.size = MAX_SCAN_WINDOW;
  views.readBuffer = base + MAX_SCAN_WINDOW;
  return true;
}

FileView readView(FileViews& views, int64_t offset, uint32_t wanted) {
  const uint32_t length = static_cast<uint32_t>(readAt(views.fd, views.readBuffer, wanted, offset));
  return {views.readBuffer, length, length < wanted, false};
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

// Whether the window just mapped lies in small pages: most of the probe's places took a fault of their
// own. A window too short for a few places is mapped; one cut short under the probe is read.
bool inSmallPages(const FileViews& views) {
  PageProbe probe{views.base, static_cast<int>(std::min<uintptr_t>(PROBES, views.mappedLength / FAULT_AROUND)), 0};
  if (probe.places < PROBES / 4) return false;
  return !callGuarded(views.base, views.mappedLength, probePages, &probe) || probe.faults * 2 > probe.places;
}

}  // namespace

FileViews::~FileViews() {
  if (reserved != nullptr) munmap(reserved, reservedSize);
}

void beginFileView(FileViews& views, int fd, uint32_t window, uint32_t chunk, bool readSmallPages) {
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
  views.readSmallPages = readSmallPages;
  views.readUntil = 0;
  // Without room (the process out of address space) there is nothing to map or read into, and the
  // views are empty.
  reserveRoom(views);
}

FileView fileViewAt(FileViews& views, int64_t offset, uint32_t wanted) {
  if (views.base == nullptr) return {nullptr, 0, true, false};
  if (views.reading || offset < views.readUntil) return readView(views, offset, wanted);
  // A file that grew since it was last seen is read to its new end, as the reads would.
  if (offset + wanted > views.fileSize) views.fileSize = fileSizeOf(views.fd);
  if (offset >= views.fileSize) return {views.base, 0, true, true};
  const int64_t end = offset + wanted < views.fileSize ? offset + wanted : views.fileSize;
  if (views.mappedStart < 0 || offset < views.mappedStart || end > views.mappedStart + views.mappedLength) {
    if (!mapWindow(views, offset)) {
      readFileFromNowOn(views);
      return readView(views, offset, wanted);
    }
    if (views.readSmallPages && inSmallPages(views)) {
      // The window is read instead; the next is mapped, and probed, again.
      views.readUntil = views.mappedStart + views.mappedLength;
      dropWindow(views);
      views.mappedStart = -1;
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
  if (views.base != nullptr) clearRoom(views);
  views.reading = true;
}

void endFileView(FileViews& views) {
  if (views.base != nullptr) clearRoom(views);
}
