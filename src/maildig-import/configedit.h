// config.qwk read the way the program reads it, with the place in the file of every number, so that an
// import can add boards and conferences while every byte already there stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"

// Token widths of the program's tables; a longer token is cut to its first WIDTH characters.
constexpr size_t BASE_DIRECTORY_WIDTH = sizeof BoardEntry::baseDirectory - 1;
constexpr size_t BOARD_DIRECTORY_WIDTH = sizeof BoardEntry::boardDirectory - 1;
constexpr size_t BOARD_NAME_WIDTH = sizeof BoardEntry::boardName - 1;
constexpr size_t FILE_NAME_WIDTH = sizeof ConferenceEntry::fileName - 1;
constexpr size_t DESCRIPTION_WIDTH = sizeof ConferenceEntry::description - 1;

// A number as the program reads it, and the bytes [begin, end) it was read from. When the read met no
// number, present is false, the value 0, and begin == end is the place where a number would go.
struct ConfigNumber {
  int16_t value = 0;
  bool present = false;
  size_t begin = 0;
  size_t end = 0;
};

struct ConfigConference {
  std::string fileName;
  std::string description;
};

struct ConfigBoard {
  std::string baseDirectory;
  std::string boardDirectory;
  std::string boardName;
  ConfigNumber conferenceCount;                 // as announced
  std::vector<ConfigConference> conferences;    // those the program keeps, at most MAX_CONFERENCES
  size_t end = 0;                               // just after the last byte read for the board
};

struct ConfigFile {
  std::string bytes;                // the whole file, 0x1A and what follows it included
  size_t contentsEnd = 0;           // where the contents end: the first 0x1A byte or the end of the file
  ConfigNumber boardCount;          // as announced
  std::vector<ConfigBoard> boards;  // those the program keeps, at most MAX_BOARDS
  size_t end = 0;                   // just after the last byte read for the last board
  bool cutShort = false;            // the contents end before the boards and conferences they announce
};

// Reads the bytes of config.qwk (empty for a missing file) by the program's rules.
ConfigFile parseConfig(std::string bytes);

// How many conferences a board can still take: none when its count is above MAX_CONFERENCES, all
// MAX_CONFERENCES when the count is below 0 or missing (the program then keeps none).
int conferenceRoom(const ConfigBoard& board);
// How many boards the file can still take, by the same rule.
int boardRoom(const ConfigFile& file);

struct NewBoard {
  std::string baseDirectory;
  std::string boardDirectory;
  std::string boardName;
  std::vector<ConfigConference> conferences;
};

// The file with `added[i]` appended to the conferences of board i and `newBoards` after the last board;
// the counts are raised to match. Existing bytes are kept; each new token goes on a line of its own,
// in the line-end style of the file. Tokens must be non-empty and free of whitespace and 0x1A, and the
// additions within conferenceRoom and boardRoom; the file must not be cutShort.
std::string renderConfig(const ConfigFile& file, const std::vector<std::vector<ConfigConference>>& added,
                         const std::vector<NewBoard>& newBoards);
