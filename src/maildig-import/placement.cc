// The boards of a packet's family, old and new, and the conferences placed on them.
#include "placement.h"

#include <cstdio>

#include "base/asciicase.h"

namespace {

// A packet ID holds no dot, so that no packet's first board can take the name of another's further one.
std::string boardDirectoryOf(const std::string& id, int part) {
  return part == 0 ? id : id + '.' + static_cast<char>('1' + part);
}

bool isPacketBoard(const ConfigBoard& board) {
  return sameAsciiCaseless(board.baseDirectory, BOARDS_BASE) || sameAsciiCaseless(board.baseDirectory, "boards\\");
}

// The packet whose conferences a board under boards/ holds, and which of its boards it is.
struct BoardOwner {
  std::string id;
  int part = 0;
};

bool isPartDigit(char c) { return c >= '2' && c < '1' + MAX_PACKET_BOARDS; }

// Further boards were once named by the ID and the digit alone (ID2 to ID9), as the first board of the
// packet ID2 is: such a board is taken for a further board of ID when a board before it is named ID and
// bears the same board name, as the import wrote them; else it is a packet's first board.
BoardOwner ownerOf(const ConfigFile& config, size_t b) {
  const std::string& directory = config.boards[b].boardDirectory;
  const size_t size = directory.size();
  if (size < 2 || !isPartDigit(directory[size - 1])) return {directory, 0};
  const int part = directory[size - 1] - '1';
  if (directory[size - 2] == '.') return {directory.substr(0, size - 2), part};
  const std::string first = directory.substr(0, size - 1);
  for (size_t e = 0; e < b; e++) {
    const ConfigBoard& earlier = config.boards[e];
    if (isPacketBoard(earlier) && sameAsciiCaseless(earlier.boardDirectory, first) &&
        earlier.boardName == config.boards[b].boardName) {
      return {first, part};
    }
  }
  return {directory, 0};
}

// A board of the packet's family: one in config.qwk, or one this import adds.
struct FamilyBoard {
  int configBoard = -1;
  int newBoard = -1;
  int room = 0;
};

}  // namespace

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

Placement placeConferences(const ConfigFile& config, const std::string& id, const std::string& boardName,
                           const std::vector<PlacedConference*>& conferences) {
  Placement placement;
  FamilyBoard family[MAX_PACKET_BOARDS];
  for (size_t b = 0; b < config.boards.size(); b++) {
    const ConfigBoard& board = config.boards[b];
    if (!isPacketBoard(board)) continue;
    const BoardOwner owner = ownerOf(config, b);
    if (!sameAsciiCaseless(owner.id, id)) {
      if (!sameAsciiCaseless(board.boardDirectory, id)) continue;
      placement.problem = board.baseDirectory + board.boardDirectory + " in config.qwk is a board of packet " +
                          owner.id + ", so the messages of packet " + id + " were not imported; rename that board to " +
                          boardDirectoryOf(owner.id, owner.part) +
                          ", in config.qwk and on the disk, and import the packet again";
      return placement;
    }
    if (family[owner.part].configBoard < 0) {
      family[owner.part] = {static_cast<int>(b), -1, config.cutShort ? 0 : conferenceRoom(board)};
    }
  }
  for (PlacedConference* t : conferences) {
    for (int part = 0; part < MAX_PACKET_BOARDS && !t->listed; part++) {
      if (family[part].configBoard < 0) continue;
      for (const ConfigConference& c : config.boards[family[part].configBoard].conferences) {
        if (sameAsciiCaseless(c.fileName, t->fileName)) {
          // Spelled as the list spells it, which is the name the program opens.
          t->fileName = c.fileName;
          t->listed = true;
          t->part = part;
          break;
        }
      }
    }
  }
  int boardsLeft = config.cutShort ? 0 : boardRoom(config);
  std::vector<std::string> unplaced;
  size_t unplacedMessages = 0;
  for (PlacedConference* t : conferences) {
    if (t->listed) continue;
    for (int part = 0; part < MAX_PACKET_BOARDS && t->part < 0; part++) {
      if (family[part].room > 0) t->part = part;
    }
    for (int part = 0; part < MAX_PACKET_BOARDS && t->part < 0 && boardsLeft > 0; part++) {
      if (family[part].configBoard >= 0 || family[part].newBoard >= 0) continue;
      family[part] = {-1, static_cast<int>(placement.newBoards.size()), MAX_CONFERENCES};
      placement.newBoards.push_back({BOARDS_BASE, boardDirectoryOf(id, part), boardName, {}});
      boardsLeft--;
      t->part = part;
    }
    if (t->part < 0) {
      unplaced.push_back(std::to_string(t->number));
      unplacedMessages += t->messages;
      continue;
    }
    family[t->part].room--;
  }
  for (PlacedConference* t : conferences) {
    if (t->part < 0) continue;
    const FamilyBoard& f = family[t->part];
    std::string directory = BOARDS_BASE + boardDirectoryOf(id, t->part);
    if (f.configBoard >= 0) {
      const ConfigBoard& board = config.boards[f.configBoard];
      directory = board.baseDirectory + board.boardDirectory;
    }
    t->dosPath = directory + "\\" + t->fileName;
    t->configBoard = f.configBoard;
    t->newBoard = f.newBoard;
  }
  char text[256];
  if (config.cutShort && !unplaced.empty()) {
    snprintf(text, sizeof text, "; %zu messages of conferences ", unplacedMessages);
    placement.problem = "config.qwk ends before the boards and conferences it announces, so nothing can be added to it" +
                        std::string(text) + join(unplaced) + " were not imported";
  } else if (!unplaced.empty()) {
    snprintf(text, sizeof text,
             " (at most %d boards of %d conferences, %d boards for one packet); their %zu messages were not imported",
             MAX_BOARDS, MAX_CONFERENCES, MAX_PACKET_BOARDS, unplacedMessages);
    placement.problem = "config.qwk has no room for conferences " + join(unplaced) + text;
  }
  return placement;
}
