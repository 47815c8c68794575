// The members of a QWK packet that an import reads, streamed from an archive, from the files an ARJ
// archive unpacks to, or from a directory.
#pragma once

#include <cstdint>
#include <string>

#include "packet/bytesource.h"

enum class Member { CONTROL, MESSAGES, HEADERS };
constexpr int MEMBER_COUNT = 3;

// The member's name in a packet, matched without regard to letter case.
const char* memberName(Member member);

// Members larger than these are not read: no real packet comes near them.
constexpr uint64_t MAX_CONTROL_SIZE = uint64_t{1} << 20;
constexpr uint64_t MAX_MESSAGES_SIZE = uint64_t{1} << 30;

// What a path holds, told by its content and never by its name: a packet directory (one that holds
// CONTROL.DAT or MESSAGES.DAT), an ARJ archive, another archive (one that libarchive reads, or one that
// starts as an archive of a format it reads does, damaged or not), a compressed file that holds no
// archive (notes.txt.gz: no packet, but never message records either), or none of these: any other
// file, and a directory of other files.
enum class PacketForm { DIRECTORY, ARJ, ARCHIVE, COMPRESSED, NONE };
PacketForm packetFormOf(const std::string& path);

// What one pass over a packet does with each member it meets.
class MemberVisitor {
 public:
  virtual ~MemberVisitor() = default;
  virtual bool wants(Member member) const = 0;
  // Reads the member, `size` bytes, from `data`. Returns false, with `problem` set, to end the pass.
  virtual bool visit(Member member, ByteSource& data, uint64_t size, std::string& problem) = 0;
};

class Packet {
 public:
  explicit Packet(std::string path) : path_(std::move(path)) {}
  ~Packet();
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;

  // Finds out what the packet is: a directory, an ARJ archive (unpacked now by the arj program into a
  // private directory, which is gone again when this returns), or an archive that libarchive reads
  // (ZIP, LHA/LZH, RAR, 7-Zip, tar, cpio, CAB, each compressed or not). False, with `problem` set, when
  // it is none of these.
  bool open(std::string& problem);

  // One pass over the packet: the visitor is shown each member it wants, the first of each name (in an
  // archive by the last component of the member's name), with its size; the pass ends once every
  // wanted member has been seen. Nothing is written. False, with `problem` set, when CONTROL.DAT or
  // MESSAGES.DAT is wanted and missing, when a member cannot be read, and when the visitor says so.
  // May be called again for another pass.
  bool read(MemberVisitor& visitor, std::string& problem);

  // Whether the last pass met a member that holds more than the size its archive gives; reading it
  // stopped at that size.
  bool overran(Member member) const { return overran_[static_cast<int>(member)]; }
  // Whether the last pass failed for want of the member: the packet holds none of that name.
  bool lacked(Member member) const { return lacked_ == static_cast<int>(member); }

 private:
  bool openArj(uint64_t size, std::string& problem);
  bool readFiles(MemberVisitor& visitor, std::string& problem);
  bool readArchive(MemberVisitor& visitor, std::string& problem);

  std::string path_;
  enum class Kind { FILES, ARCHIVE } kind_ = Kind::FILES;
  const char* where_ = "the directory";  // for "no CONTROL.DAT in ..."
  int fds_[MEMBER_COUNT] = {-1, -1, -1};  // FILES: each member's file, or -1 when there is none
  uint64_t sizes_[MEMBER_COUNT] = {};
  bool overran_[MEMBER_COUNT] = {};
  int lacked_ = -1;
};
