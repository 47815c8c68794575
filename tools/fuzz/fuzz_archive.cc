// Fuzzes the import of a packet file: any bytes as the archive, imported into a fresh MAILDIG directory.
// Whatever the bytes, each problem must be reported as "maildig-import: PACKET: why" with a why; an
// import that brings in nothing must write nothing; and what it writes the program must read:
// config.qwk through the program's own loader, every conference listed there as a file of whole
// records, and every file under boards/ among them; beside config.qwk only the import's store.
//
// arj is kept off PATH, so that an ARJ packet is refused at once as one that cannot be unpacked here:
// arj is not ours to fuzz, and a packet on which it loops would only wait for the time limit.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/dospath.h"
#include "bytesource.h"
#include "config/config.h"
#include "files.h"
#include "fuzzfile.h"
#include "importer.h"
#include "keystore.h"
#include "messages.h"

namespace {

constexpr const char* PACKET = "packet.qwk";
constexpr const char* BASE = "base";
constexpr std::string_view PROBLEM_PREFIX = "maildig-import: ../packet.qwk: ";

using FileId = std::pair<dev_t, ino_t>;

// What the walk of the MAILDIG directory found.
int entries;
bool hasConfig;
std::set<FileId> boardFiles;

int collect(const char* path, const struct stat* status, int type, FTW*) {
  const std::string_view name(path);
  if (name == ".") return 0;
  entries++;
  if (type != FTW_F) return 0;
  if (name == "./config.qwk") {
    hasConfig = true;
  } else if (name != std::string("./") + STORE_NAME) {
    // Nothing but config.qwk, the import's store and the conference files, no file left on its way
    // into place (nor the store's journal).
    FUZZ_CHECK(name.starts_with("./boards/"));
    boardFiles.insert({status->st_dev, status->st_ino});
  }
  return 0;
}

void checkProblems(std::string_view problems) {
  while (!problems.empty()) {
    const size_t end = problems.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string_view line = problems.substr(0, end);
    FUZZ_CHECK(line.starts_with(PROBLEM_PREFIX) && line.size() > PROBLEM_PREFIX.size());
    problems.remove_prefix(end + 1);
  }
}

// A conference file as the program opens it: whole records, one after the other.
FileId checkConferenceFile(const char* path) {
  const int fd = openDosPath(path);
  FUZZ_CHECK(fd >= 0);
  struct stat status;
  FUZZ_CHECK(fstat(fd, &status) == 0);
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  FUZZ_CHECK(size % BLOCK_SIZE == 0);
  FileSource source(fd);
  bool damaged = false;
  RecordReader reader(source, size, false, [&damaged](const Damage&) { damaged = true; });
  while (reader.next()) {
  }
  FUZZ_CHECK(!reader.failed() && !damaged);
  close(fd);
  return {status.st_dev, status.st_ino};
}

void checkBase(ImportOutcome outcome) {
  entries = 0;
  hasConfig = false;
  boardFiles.clear();
  FUZZ_CHECK(nftw(".", collect, 16, FTW_PHYS) == 0);
  if (outcome == ImportOutcome::NOTHING) FUZZ_CHECK(entries == 0);
  if (!hasConfig) {
    FUZZ_CHECK(boardFiles.empty());
    return;
  }
  memset(boardTable, 0, sizeof boardTable);
  boardCount = 0;
  FUZZ_CHECK(loadConfig() == STATUS_NONE);
  std::set<FileId> listed;
  for (selectedBoard = 0; selectedBoard < boardCount; selectedBoard++) {
    for (selectedConference = 0; selectedConference < boardTable[selectedBoard].conferenceCount;
         selectedConference++) {
      buildMessagePath();
      listed.insert(checkConferenceFile(messagePath));
    }
  }
  FUZZ_CHECK(listed == boardFiles);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PATH", "/nonexistent", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* report = fopen("/dev/null", "w");
  enterFuzzDirectory();
  writeFuzzFile(PACKET, data, size);
  FUZZ_CHECK(mkdir(BASE, 0755) == 0 && chdir(BASE) == 0);

  char* problems = nullptr;
  size_t problemsSize = 0;
  FILE* problemFile = open_memstream(&problems, &problemsSize);
  FUZZ_CHECK(report != nullptr && problemFile != nullptr);
  const ImportOutcome outcome = importPacket(std::string("../") + PACKET, report, problemFile);
  fclose(problemFile);
  checkProblems({problems, problemsSize});
  free(problems);
  checkBase(outcome);

  FUZZ_CHECK(chdir("..") == 0);
  removeTree(BASE);
  leaveFuzzDirectory();
  return 0;
}
