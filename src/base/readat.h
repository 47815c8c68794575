// Reading a span of a file by its offset, whole where the file holds it, and the file's size.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to size bytes at offset into `into`, retrying interrupted reads; returns how many it read,
// fewer only at the end of the file or on a read error, which counts as the end.
size_t readAt(int fd, void* into, size_t size, int64_t offset);

// The file's size now; 0 where it cannot be told, as a read of it would end at once.
int64_t fileSizeOf(int fd);
