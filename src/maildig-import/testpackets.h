// What the import tests build and look at: QWK packets as ZIP archives or directories, a scratch
// MAILDIG directory, snapshots of its files, config.qwk as the program reads it, and runs of the binary.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "importer.h"
#include "packet/bytesource.h"
#include "packet/files.h"
#include "packet/packet.h"
#include "qwk/testsupport/testrecords.h"
#include "testfiles.h"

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

// A fresh directory that the test works in: `maildig/` inside it is the current directory until the
// object goes, and then everything is removed and the old current directory restored.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The MAILDIG directory, absolute.
  const std::string& maildig() const { return maildig_; }
  // An absolute path beside the MAILDIG directory, for packets.
  std::string beside(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
  std::string maildig_;
  std::string previous_;
};

// Writes a file, creating the directories on the way.
void writeFile(const std::string& path, const std::string& bytes);

// Makes `directory` hold exactly the files of the snapshot. The import's store among them gets the
// marks of the files written again, as they are the files it recorded.
void restore(const std::string& directory, const Snapshot& files);

// The length the store in `directory` records for cutting the file at `path` (as the import names it)
// back to, or -1 when it records none.
int64_t storedRollback(const std::string& directory, const std::string& path);

// A board as the program's own loadConfig reads config.qwk in `directory`.
struct ProgramBoard {
  std::string baseDirectory, boardDirectory, boardName;
  std::vector<std::pair<std::string, std::string>> conferences;  // file name and description
  bool operator==(const ProgramBoard&) const = default;
};
std::vector<ProgramBoard> loadByProgram(const std::string& directory);

// importPacket in the current directory, with its report and problems caught.
struct ImportResult {
  ImportOutcome outcome;
  std::string report;
  std::string problems;
};
ImportResult importHere(const std::string& packet);

// Starts the program words[0] (looked up on PATH) in `directory` with its input from /dev/null and its
// output to `out` and `err` files, or standard error to the descriptor errFd when it is not -1.
pid_t spawnIn(const std::string& directory, std::vector<std::string> words, const std::string& out,
              const std::string& err, int errFd = -1);

// Starts the maildig-import binary in `directory`, its output to `out` and `err` files (or standard
// error to the descriptor errFd when it is not -1); the prefix (such as a strace command line) comes
// before the binary.
pid_t startImport(const std::string& directory, const std::vector<std::string>& prefix,
                  const std::vector<std::string>& args, const std::string& out, const std::string& err,
                  int errFd = -1);

// A program of shell commands (a stand-in for arj, say), first on PATH from now until the object goes.
class StandInProgram {
 public:
  StandInProgram(const std::string& directory, const std::string& name, const std::string& script);
  ~StandInProgram();
  StandInProgram(const StandInProgram&) = delete;
  StandInProgram& operator=(const StandInProgram&) = delete;

 private:
  std::string savedPath_;
};

// Whether a process is still running: false once it has ended, reaped or not.
bool processRunning(pid_t pid);

// Waits up to `seconds` for a condition, looking every 10 ms; whether it came to hold.
bool waitUntil(const std::function<bool()>& condition, int seconds);

// Runs the binary to its end: the wait status and what it wrote.
struct BinaryRun {
  int status;  // as waitpid gives it
  std::string out;
  std::string err;
};
BinaryRun runImport(const std::string& directory, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix = {});
