// Test packets: QWK packets built as archives of every format the readers take, as ARJ archives made by
// arj, or as directories, and the members read back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/testsupport/testdirectory.h"
#include "packet/bytesource.h"
#include "packet/packet.h"
#include "qwk/testsupport/testrecords.h"

// Bytes of a string handed out in pieces of at most `piece` bytes, so that readers meet every boundary;
// with failAt set, the read that would pass that offset fails.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes, size_t piece = SIZE_MAX, size_t failAt = SIZE_MAX)
      : bytes_(std::move(bytes)), piece_(piece), failAt_(failAt) {}
  ptrdiff_t read(uint8_t* out, size_t n) override;
  std::string problem() const override { return "the test source failed"; }

 private:
  std::string bytes_;
  size_t piece_, failAt_, at_ = 0;
};

// A banner as packet programs write it in block 0; its text must not matter.
extern const char* const TEST_BANNER;

// One record as a packet carries it and as it lands in a conference file: the last text block padded
// with NULs, as packets pad it.
std::string packetRecord(const TestMessage& message);

// MESSAGES.DAT: the banner block (none when banner is empty), then the records in order.
std::string messagesDat(const std::vector<TestMessage>& messages, const std::string& banner = TEST_BANNER);

enum class ListLayout {
  PAIRS,       // a number line before each name
  NAMES_ONLY,  // names alone, numbered from 0
};

// CONTROL.DAT in CR LF lines: the board name on line 1, "0,ID" on line 5, the conferences after line 11
// and the three file names and an extra line that real packets put after the list.
std::string controlDat(const std::string& boardName, const std::string& packetId,
                       const std::vector<std::pair<int, std::string>>& conferences,
                       ListLayout layout = ListLayout::PAIRS);

// The members of a packet: name and bytes.
using PacketMembers = std::vector<std::pair<std::string, std::string>>;

// A whole packet with CONTROL.DAT, MESSAGES.DAT and an index file that points nowhere.
PacketMembers testPacket(const std::string& packetId, const std::vector<std::pair<int, std::string>>& conferences,
                         const std::vector<TestMessage>& messages);

void writePacketDirectory(const std::string& path, const PacketMembers& members);
// The bytes of one member of a packet, as the import reads it; fails the test when it cannot be read.
std::string readMember(const std::string& packet, Member member);
void writePacketZip(const std::string& path, const PacketMembers& members);
// An archive of libarchive's format `format` ("zip", "ustar", ...) through the compression `filter`
// ("gzip", "xz", "none", ...); without `sizes`, the headers give no member sizes where the format allows.
void writePacketArchive(const std::string& path, const PacketMembers& members, const char* format, const char* filter,
                        bool sizes = true);
// A member too large to hold in memory: `pattern` `count` times, then `tail`, made while it is written.
struct RepeatedMember {
  std::string name;
  std::string pattern;
  uint64_t count;
  std::string tail;
};
// A ZIP archive of the members and then the repeated member.
void writePacketZip(const std::string& path, const PacketMembers& members, const RepeatedMember& repeated);
// An ARJ archive made by the arj program; false when arj is not installed.
bool writePacketArj(const std::string& path, const PacketMembers& members);
