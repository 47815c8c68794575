// Where the conferences of a packet go in the base: the boards of the packet's family in config.qwk
// (boards/ID, then boards/ID.2 to boards/ID.9 for conferences that do not fit) and the ones an import
// adds. A step of its own, which reads config.qwk as given and nothing of the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "configedit.h"

constexpr const char* BOARDS_BASE = "boards/";
// A packet's boards: its ID, then the ID with .2 to .9 for the conferences that do not fit.
constexpr int MAX_PACKET_BOARDS = 9;

// A conference of the packet and its place.
struct PlacedConference {
  uint16_t number = 0;
  size_t messages = 0;      // in the packet, for the problem of those that find no place
  std::string fileName;     // its file's token in config.qwk; spelled as the list spells it once listed
  std::string description;  // its description token, for a new entry
  int part = -1;            // the board of the packet's family it belongs to; -1: no room anywhere
  int configBoard = -1;     // that board in config.qwk, or -1
  int newBoard = -1;        // or that board among the new ones
  bool listed = false;      // config.qwk names the file already
  std::string dosPath;      // the file as config.qwk names it, for a placed conference
};

struct Placement {
  std::vector<NewBoard> newBoards;  // the boards of the family that config.qwk does not hold yet
  std::string problem;              // why some conferences have no place; empty when all have one
};

// The items separated by commas, as the import's problems list conference numbers.
std::string join(const std::vector<std::string>& items);

// Finds each conference its board: the one whose conference list names its file, else the first
// board of the family with room, else a new board of the family while config.qwk has room for one.
// Nothing is placed when the packet's first board would be one that holds another packet's conferences.
Placement placeConferences(const ConfigFile& config, const std::string& id, const std::string& boardName,
                           const std::vector<PlacedConference*>& conferences);
