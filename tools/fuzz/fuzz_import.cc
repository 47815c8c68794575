// Fuzzes a whole import: a packet directory imported twice into a fresh MAILDIG directory.
//
// Input: the packet's members, set apart by the line "-----" ("\n-----\n"): CONTROL.DAT, MESSAGES.DAT,
// then, optionally, HEADERS.DAT (none when empty) and a message file already in the base before the
// first import: two bytes of its conference number, low byte first, and the file's bytes, put where
// the import looks for that conference's file.
//
// After each import config.qwk loads with the program's own reader, which reads it as the import does,
// with no two conferences on one file and every file there; every message file is as it was or keeps
// its old records, with nothing but padding cut after them, followed by new records on the block grid
// that the program's reading by block counts finds one by one; no temporary file is left. The second
// import changes nothing. The imports flush what they write to the disk, as they do for users: with
// TMPDIR on a file system in memory (TMPDIR=/dev/shm) the target runs about three times as fast.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "configedit.h"
#include "control.h"
#include "files.h"
#include "fuzzfile.h"
#include "importer.h"
#include "keystore.h"
#include "messages.h"
#include "search/record.h"
#include "testfiles.h"

namespace {

constexpr std::string_view MEMBER_END = "\n-----\n";
constexpr size_t MEMBERS = 4;
const char* const PACKET = "../packet";

std::vector<std::string_view> splitMembers(std::string_view input) {
  std::vector<std::string_view> members;
  while (members.size() + 1 < MEMBERS) {
    const size_t end = input.find(MEMBER_END);
    if (end == std::string_view::npos) break;
    members.push_back(input.substr(0, end));
    input.remove_prefix(end + MEMBER_END.size());
  }
  members.push_back(input);
  return members;
}

void writeMember(const std::string& path, std::string_view bytes) {
  writeFuzzFile(path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The file of the conference in the packet's first board, as the import names it for a fresh base.
void placeOldFile(std::string_view control, std::string_view file) {
  ControlFile parsed;
  std::string problem;
  if (file.size() < 2 || !parseControl(control, parsed, problem)) return;
  const unsigned number = static_cast<uint8_t>(file[0]) | static_cast<uint8_t>(file[1]) << 8;
  const std::string directory = "base/boards/" + packetDirectory(parsed.packetId, PACKET);
  mkdir("base/boards", 0755);
  mkdir(directory.c_str(), 0755);
  char name[16];
  snprintf(name, sizeof name, "/C%04u.MSG", number);
  writeMember(directory + name, file.substr(2));
}

bool isPadding(std::string_view bytes) { return bytes.find_first_not_of(std::string_view(" \0\x1A", 3)) == bytes.npos; }

// Records the import wrote: whole blocks that its reader takes as records throughout, and that the
// program, going from header to header by the block counts, meets one by one up to the end.
void checkNewRecords(std::string_view bytes) {
  FUZZ_CHECK(!bytes.empty() && bytes.size() % BLOCK_SIZE == 0);
  const int fd = memoryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  FileSource source(fd);
  bool damaged = false;
  RecordReader reader(source, bytes.size(), false, [&](const Damage&) { damaged = true; });
  std::vector<uint64_t> found;
  while (reader.next()) found.push_back(reader.offset());
  FUZZ_CHECK(!reader.failed() && !damaged);
  close(fd);
  std::vector<uint64_t> walked;
  uint64_t at = 0;
  while (at < bytes.size()) {
    walked.push_back(at);
    at += static_cast<uint64_t>(recordBlocks(reinterpret_cast<const uint8_t*>(bytes.data() + at))) * BLOCK_SIZE;
  }
  FUZZ_CHECK(at == bytes.size() && walked == found);
}

void checkConfig(const Snapshot& files) {
  const auto config = files.find("config.qwk");
  if (config == files.end()) return;
  memset(boardTable, 0, sizeof boardTable);
  boardCount = 0;
  FUZZ_CHECK(loadConfig() == STATUS_NONE);
  const ConfigFile parsed = parseConfig(config->second);
  FUZZ_CHECK(!parsed.cutShort && static_cast<size_t>(boardCount) == parsed.boards.size());
  std::set<std::string> paths;
  for (selectedBoard = 0; selectedBoard < boardCount; selectedBoard++) {
    const BoardEntry& board = boardTable[selectedBoard];
    const ConfigBoard& theirs = parsed.boards[selectedBoard];
    FUZZ_CHECK(theirs.baseDirectory == board.baseDirectory && theirs.boardDirectory == board.boardDirectory &&
               theirs.boardName == board.boardName);
    FUZZ_CHECK(static_cast<size_t>(board.conferenceCount) == theirs.conferences.size());
    for (selectedConference = 0; selectedConference < board.conferenceCount; selectedConference++) {
      const ConferenceEntry& conference = board.conferences[selectedConference];
      FUZZ_CHECK(theirs.conferences[selectedConference].fileName == conference.fileName &&
                 theirs.conferences[selectedConference].description == conference.description);
      buildMessagePath();
      const std::string path = dosPathOnDisk(".", messagePath);
      FUZZ_CHECK(files.contains(path) && paths.insert(path).second);
    }
  }
}

void checkImport(const Snapshot& before, const Snapshot& after) {
  for (const auto& [name, bytes] : before) FUZZ_CHECK(after.contains(name));
  for (const auto& [name, bytes] : after) {
    FUZZ_CHECK(!name.ends_with(".tmp"));
    if (name == "config.qwk" || name == STORE_NAME) continue;
    FUZZ_CHECK(name.starts_with("boards/"));
    const auto old = before.find(name);
    if (old != before.end() && old->second == bytes) continue;
    const std::string_view kept = old == before.end() ? "" : std::string_view(old->second);
    const size_t records = kept.size() / BLOCK_SIZE * BLOCK_SIZE;
    FUZZ_CHECK(std::string_view(bytes).substr(0, records) == kept.substr(0, records));
    FUZZ_CHECK(isPadding(kept.substr(records)));
    // The program, walking from the file's start, meets the first new record where it starts.
    uint64_t at = 0;
    while (at < records) at += static_cast<uint64_t>(recordBlocks(reinterpret_cast<const uint8_t*>(bytes.data() + at))) * BLOCK_SIZE;
    FUZZ_CHECK(at == records);
    checkNewRecords(std::string_view(bytes).substr(records));
  }
  checkConfig(after);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> members = splitMembers({reinterpret_cast<const char*>(data), size});
  if (members.size() < 2) return 0;
  static FILE* const sink = fopen("/dev/null", "w");
  enterFuzzDirectory();
  removeTree("packet");
  removeTree("base");
  FUZZ_CHECK(mkdir("packet", 0755) == 0 && mkdir("base", 0755) == 0);
  writeMember("packet/CONTROL.DAT", members[0]);
  writeMember("packet/MESSAGES.DAT", members[1]);
  if (members.size() > 2 && !members[2].empty()) writeMember("packet/HEADERS.DAT", members[2]);
  if (members.size() > 3) placeOldFile(members[0], members[3]);

  FUZZ_CHECK(chdir("base") == 0);
  const Snapshot before = snapshot(".");
  importPacket(PACKET, sink, sink);
  const Snapshot first = snapshot(".");
  checkImport(before, first);
  // Again, with the store and then without it: the keys from the store and those read from the files
  // find the same messages present.
  importPacket(PACKET, sink, sink);
  FUZZ_CHECK(baseFiles(snapshot(".")) == baseFiles(first));
  removeTree(STORE_NAME);
  importPacket(PACKET, sink, sink);
  FUZZ_CHECK(baseFiles(snapshot(".")) == baseFiles(first));
  FUZZ_CHECK(chdir("..") == 0);
  removeTree("packet");
  removeTree("base");
  leaveFuzzDirectory();
  return 0;
}
