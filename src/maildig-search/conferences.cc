// Choosing the conferences of the base, and opening their files and FILE.
#include "conferences.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/cp437.h"
#include "base/dospath.h"
#include "packet/files.h"
#include "qwk/cp437text.h"

namespace {

// Whether the entry is chosen by the names (every entry is when there are none); marks each name it
// answers to, so that a name given twice, or matching two entries, is not taken for one that matches none.
bool chosenBy(const std::vector<std::string>& names, std::string_view field, std::string_view shown,
              std::vector<bool>& used) {
  bool chosen = names.empty();
  for (size_t i = 0; i < names.size(); i++) {
    if (!sameName(names[i], field) && !sameName(names[i], shown)) continue;
    used[i] = true;
    chosen = true;
  }
  return chosen;
}

// Appends name unless it is empty or there already.
void addName(std::vector<std::string>& names, const std::string& name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The text of an errno value, by strerror_r, as the workers of a search open files side by side.
std::string reasonOf(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

std::string shown(const std::string& cp437) {
  std::string utf8;
  appendUtf8(utf8, cp437);
  return utf8;
}

}  // namespace

bool sameName(std::string_view name, std::string_view entry) {
  if (name.size() != entry.size()) return false;
  for (size_t i = 0; i < name.size(); i++)
    if (foldCp437(static_cast<uint8_t>(name[i])) != foldCp437(static_cast<uint8_t>(entry[i]))) return false;
  return true;
}

ConferenceDescription describeConference(const BoardEntry& board, const ConferenceEntry& conference) {
  return {.boardId = board.boardDirectory,
          .boardName = board.boardName,
          .name = conference.description,
          .file = conference.fileName};
}

bool chooseConferences(const std::vector<std::string>& boards, const std::vector<std::string>& conferences,
                       std::vector<Conference>* chosen, std::string* unmatched) {
  std::vector<bool> boardUsed(boards.size()), conferenceUsed(conferences.size());
  chosen->clear();
  for (int16_t b = 0; b < boardCount; b++) {
    const BoardEntry& board = boardTable[b];
    if (!chosenBy(boards, board.boardDirectory, board.boardName, boardUsed)) continue;
    for (int16_t c = 0; c < board.conferenceCount; c++) {
      const ConferenceDescription conference = describeConference(board, board.conferences[c]);
      if (!chosenBy(conferences, conference.file, conference.name, conferenceUsed)) continue;
      char path[MESSAGE_PATH_SIZE];
      composeMessagePath(board, board.conferences[c], path);
      chosen->push_back({conference, path, -1});
    }
  }
  for (size_t i = 0; i < boards.size(); i++) {
    if (boardUsed[i]) continue;
    *unmatched = "--board " + shown(boards[i]) + ": no such board in config.qwk";
    return false;
  }
  for (size_t i = 0; i < conferences.size(); i++) {
    if (conferenceUsed[i]) continue;
    *unmatched = "--conference " + shown(conferences[i]) + ": no such conference on " +
                 (boards.empty() ? "the boards of config.qwk" : "the boards chosen");
    return false;
  }
  return true;
}

// Of the two names that choose a board or a conference, the name and the description are offered, not the
// directory and the file: they are what the pick lists show on row 23 and what every output of
// maildig-search prints in its first two columns, so the one completed is the one the user has seen.
// Offering both would double every list.
std::vector<std::string> boardNames() {
  std::vector<std::string> names;
  for (int16_t b = 0; b < boardCount; b++) addName(names, boardTable[b].boardName);
  return names;
}

bool conferenceNames(const std::vector<std::string>& boards, std::vector<std::string>* names, std::string* unmatched) {
  std::vector<Conference> chosen;
  if (!chooseConferences(boards, {}, &chosen, unmatched)) return false;
  names->clear();
  for (const Conference& c : chosen) addName(*names, c.description->name);
  return true;
}

int openMessageFile(const std::string& path, std::string* problem) {
  const std::string onDisk = dosPathOnDisk(".", path);
  struct stat status;
  if (stat(onDisk.c_str(), &status) != 0) {
    *problem = reasonOf(errno);
    return -1;
  }
  // A pipe or a device cannot be scanned record by record and read again by offset.
  if (!S_ISREG(status.st_mode)) {
    *problem = S_ISDIR(status.st_mode) ? reasonOf(EISDIR) : "not a regular file";
    return -1;
  }
  errno = 0;  // still 0 when the file was swapped for another kind since
  const int fd = openRegularFile(onDisk.c_str());
  if (fd < 0) *problem = errno != 0 ? reasonOf(errno) : "not a regular file";
  return fd;
}
