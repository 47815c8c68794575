// The two files of a QWK packet that an import reads, from an archive or from a directory.
#pragma once

#include <string>

// Members larger than these are not read: no real packet comes near them.
constexpr size_t MAX_CONTROL_SIZE = size_t{1} << 20;
constexpr size_t MAX_MESSAGES_SIZE = size_t{1} << 30;

struct PacketFiles {
  std::string control;   // CONTROL.DAT
  std::string messages;  // MESSAGES.DAT
};

// Reads CONTROL.DAT and MESSAGES.DAT of the packet at `path`: a directory holding an unpacked packet,
// or an archive that libarchive reads (ZIP, LHA/LZH, RAR, 7-Zip, tar, cpio, CAB). Names match
// without regard to letter case, in an archive by the last component of the member's name. Members
// are read into memory and nothing is written; a large MESSAGES.DAT shows a progress bar. Returns false, with `problem` set, when either file is
// missing or cannot be read.
bool readPacket(const std::string& path, PacketFiles& files, std::string& problem);
