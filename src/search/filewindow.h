// The bytes of a message file as the scan walks it: windows of the file mapped one after another into
// room reserved once for each thread, each window taking the place of the one before, so that the
// memory a scan holds stays small; or, where a file cannot be mapped or was cut short under its
// mapping, reads into the same room.
#pragma once

#include <cstdint>

#include "search/engine.h"

struct FileView {
  const uint8_t* bytes;
  uint32_t length;  // short of the length asked for only at the end of the file
  bool atEnd;       // the view reaches the end of the file
  bool mapped;      // the bytes are the file's pages, where a truncation raises SIGBUS
};

// Starts the calling thread's views of the file: maps it in windows of window bytes (at most
// MAX_SCAN_WINDOW, at least a chunk and a page), or reads it when window is 0, a chunk at a time.
void beginFileView(int fd, uint32_t window, uint32_t chunk);
// The file's bytes from offset, at most wanted of them (at most a chunk).
FileView fileViewAt(int64_t offset, uint32_t wanted);
// Whether the file still holds all of the view: false when it was cut short under the mapping, where
// the bytes past its new end in the last page read as zeros rather than raising SIGBUS.
bool fileStillHolds(int64_t offset, const FileView& view);
// The file shrank under its mapping: the views read from now on.
void readFileFromNowOn();
// Gives the room back to the reservation: the file's pages and the read buffer are let go.
void endFileView();
