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

// Address room for the largest window, reserved at a thread's first scan and given back when the
// thread ends; base is aligned to LARGE_ALIGNMENT within it.
struct Room {
  uint8_t* reserved = nullptr;
  size_t reservedSize = 0;
  uint8_t* base = nullptr;
  size_t size = 0;
  ~Room() {
    if (reserved != nullptr) munmap(reserved, reservedSize);
  }
};

struct ViewState {
  int fd;
  bool reading;
  size_t page;
  uint32_t window;       // bytes mapped at a time
  int64_t alignment;     // of a window's start in the file
  int64_t fileSize;      // as last seen
  int64_t mappedStart;   // file offset of the room's first byte while mapped, else -1
  uint32_t mappedLength;
};

thread_local Room room;
thread_local ViewState state;

// Lets the pages of the window mapped last go. A mapping put over them would drop them itself, but
// while it holds the process's address space for itself, where the scans of the other threads wait for
// it (at their page faults and their own windows' maps); this drops them while they go on.
void dropWindow() {
  if (state.mappedStart >= 0) madvise(room.base, state.mappedLength, MADV_DONTNEED);
}

// Puts inaccessible anonymous memory over the room, or readable and writable memory for reads.
bool clearRoom(bool writable) {
  dropWindow();
  void* at = mmap(room.base, room.size, writable ? PROT_READ | PROT_WRITE : PROT_NONE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  return at != MAP_FAILED;
}

bool reserveRoom() {
  if (room.base != nullptr) return true;
  const size_t size = MAX_SCAN_WINDOW + LARGE_ALIGNMENT;
  void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return false;
  room.reserved = static_cast<uint8_t*>(at);
  room.reservedSize = size;
  const uintptr_t address = reinterpret_cast<uintptr_t>(at);
  room.base = room.reserved + (LARGE_ALIGNMENT - address % LARGE_ALIGNMENT) % LARGE_ALIGNMENT;
  room.size = MAX_SCAN_WINDOW;
  return true;
}

FileView readView(int64_t offset, uint32_t wanted) {
  const uint32_t length = static_cast<uint32_t>(readAt(state.fd, room.base, wanted, offset));
  return {room.base, length, length < wanted, false};
}

bool mapWindow(int64_t offset) {
  const int64_t start = offset / state.alignment * state.alignment;
  const int64_t rest = state.fileSize - start;
  const uint32_t length = rest < state.window ? static_cast<uint32_t>(rest) : state.window;
  dropWindow();
  void* at = mmap(room.base, length, PROT_READ, MAP_SHARED | MAP_FIXED, state.fd, start);
  if (at == MAP_FAILED) return false;
  state.mappedStart = start;
  state.mappedLength = length;
  return true;
}

}  // namespace

void beginFileView(int fd, uint32_t window, uint32_t chunk) {
  state.fd = fd;
  state.page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uint32_t least = chunk + static_cast<uint32_t>(state.page);
  state.window = window == 0 ? 0 : window < least ? least : window > MAX_SCAN_WINDOW ? MAX_SCAN_WINDOW : window;
  // The largest power of two that leaves room for a chunk after a window's start, up to LARGE_ALIGNMENT.
  state.alignment = static_cast<int64_t>(state.page);
  while (state.alignment * 2 <= LARGE_ALIGNMENT && state.alignment * 2 + chunk <= state.window) state.alignment *= 2;
  state.fileSize = fileSizeOf(fd);
  state.mappedStart = -1;
  state.mappedLength = 0;
  state.reading = window == 0;
  // Without room (the process out of address space) there is nothing to map or read into, and the
  // views are empty.
  if (reserveRoom() && state.reading) clearRoom(true);
}

FileView fileViewAt(int64_t offset, uint32_t wanted) {
  if (room.base == nullptr) return {nullptr, 0, true, false};
  if (state.reading) return readView(offset, wanted);
  // A file that grew since it was last seen is read to its new end, as the reads would.
  if (offset + wanted > state.fileSize) state.fileSize = fileSizeOf(state.fd);
  if (offset >= state.fileSize) return {room.base, 0, true, true};
  const int64_t end = offset + wanted < state.fileSize ? offset + wanted : state.fileSize;
  if (state.mappedStart < 0 || offset < state.mappedStart || end > state.mappedStart + state.mappedLength) {
    if (!mapWindow(offset)) {
      readFileFromNowOn();
      return readView(offset, wanted);
    }
  }
  const uint32_t length = static_cast<uint32_t>(end - offset);
  return {room.base + (offset - state.mappedStart), length, length < wanted, true};
}

bool fileStillHolds(int64_t offset, const FileView& view) {
  return !view.mapped || offset + view.length <= fileSizeOf(state.fd);
}

void readFileFromNowOn() {
  state.reading = true;
  state.mappedStart = -1;
  clearRoom(true);
}

void endFileView() {
  if (room.base != nullptr) clearRoom(false);
  state.mappedStart = -1;
}
