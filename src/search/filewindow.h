// The bytes of a message file as the scan walks it: windows of the file mapped one after another into
// room that a scan state reserves at its first scan and keeps, each window taking the place of the one
// before, so that the memory a scan holds stays small; or reads into a buffer beside that room, where a
// file cannot be mapped, was cut short under its mapping, or lies in the page cache in small pages.
//
// What mapping costs depends on how the page cache holds the file. In large folios a window of 8 MiB
// is mapped by a few faults, and mapping costs a small part of what reading costs (the copy); in small
// pages each fault maps 64 KiB, 128 faults a window and their unmapping, which cost more processor time
// than the reads (docs/benchmarks.md, "The whole base"), as they do a window whose folios are too small
// or too short to be mapped whole. Whether places 64 KiB apart in a window just
// mapped each take a fault of their own tells which it is; where they do, that window is read, and the
// next is mapped and told again (a file grown by appends after a copy holds both).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MAX_SCAN_WINDOW = 8 * 1024 * 1024;
constexpr uint32_t MAX_SCAN_BUFFER = 256 * 1024;  // the largest chunk, and the most that one view holds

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

  // The room for the largest window, base aligned within what was reserved, and the read buffer.
  uint8_t* reserved = nullptr;
  size_t reservedSize = 0;
  uint8_t* base = nullptr;
  size_t size = 0;
  uint8_t* readBuffer = nullptr;

  int fd = -1;
  bool reading = false;
  size_t page = 0;
  uint32_t window = 0;      // bytes mapped at a time
  int64_t alignment = 0;    // of a window's start in the file
  int64_t fileSize = 0;     // as last seen
  int64_t mappedStart = -1; // file offset of the room's first byte while mapped, else -1
  uint32_t mappedLength = 0;
  bool readSmallPages = true;
  int64_t readUntil = 0;  // a window in small pages is read to here
};

// Starts the views of the file: maps it in windows of window bytes (at most MAX_SCAN_WINDOW, at least a
// chunk and a page), or reads it when window is 0, a chunk at a time. With readSmallPages, the file is
// read from the first window on that lies in small pages.
void beginFileView(FileViews& views, int fd, uint32_t window, uint32_t chunk, bool readSmallPages);
// The file's bytes from offset, at most wanted of them (at most MAX_SCAN_BUFFER).
FileView fileViewAt(FileViews& views, int64_t offset, uint32_t wanted);
// Whether the file still holds all of the view: false when it was cut short under the mapping, where
// the bytes past its new end in the last page read as zeros rather than raising SIGBUS.
bool fileStillHolds(const FileViews& views, int64_t offset, const FileView& view);
// The file shrank under its mapping: the views read from now on.
void readFileFromNowOn(FileViews& views);
// Puts inaccessible memory over the windows' room again: the file's pages are let go.
void endFileView(FileViews& views);
