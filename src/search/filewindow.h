// The bytes of a message file as the scan walks it: windows of the file mapped one after another into
// room that a scan state reserves at its first scan and keeps, each window taking the place of the one
// before, so that the memory a scan holds stays small; or, where a file cannot be mapped or was cut
// short under its mapping, reads into the same room.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MAX_SCAN_WINDOW = 8 * 1024 * 1024;

struct FileView {
  const uint8_t* bytes;
  uint32_t length;  // short of the length asked for only at the end of the file
  bool atEnd;       // the view reaches the end of the file
  bool mapped;      // the bytes are the file's pages, where a truncation raises SIGBUS
};

// The views of one file at a time, and the address room they lie in, given back when this ends. Plain
// values but for that: nothing is allocated or given back while a scan runs.
struct FileViews {
  FileViews() = default;
  FileViews(const FileViews&) = delete;
  FileViews& operator=(const FileViews&) = delete;
  ~FileViews();

  // The room for the largest window; base is aligned within what was reserved.
  uint8_t* reserved = nullptr;
  size_t reservedSize = 0;
  uint8_t* base = nullptr;
  size_t size = 0;

  int fd = -1;
  bool reading = false;
  size_t page = 0;
  uint32_t window = 0;      // bytes mapped at a time
  int64_t alignment = 0;    // of a window's start in the file
  int64_t fileSize = 0;     // as last seen
  int64_t mappedStart = -1; // file offset of the room's first byte while mapped, else -1
  uint32_t mappedLength = 0;
};

// Starts the views of the file: maps it in windows of window bytes (at most MAX_SCAN_WINDOW, at least a
// chunk and a page), or reads it when window is 0, a chunk at a time.
void beginFileView(FileViews& views, int fd, uint32_t window, uint32_t chunk);
// The file's bytes from offset, at most wanted of them (at most a chunk).
FileView fileViewAt(FileViews& views, int64_t offset, uint32_t wanted);
// Whether the file still holds all of the view: false when it was cut short under the mapping, where
// the bytes past its new end in the last page read as zeros rather than raising SIGBUS.
bool fileStillHolds(const FileViews& views, int64_t offset, const FileView& view);
// The file shrank under its mapping: the views read from now on.
void readFileFromNowOn(FileViews& views);
// Puts inaccessible memory over the room again: the file's pages and the read buffer are let go.
void endFileView(FileViews& views);
