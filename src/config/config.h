// The configuration: the boards and conferences of config.qwk, and the path of the chosen message file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/statusindex.h"
#include "config/tokens.h"

constexpr int MAX_BOARDS = 10;
constexpr int MAX_CONFERENCES = 50;
// The longest path that names within the tables' widths compose: 19 + 12 + 1 + 12 characters and the NUL.
constexpr size_t MESSAGE_PATH_SIZE = 45;

struct ConferenceEntry {
  char fileName[13];     // the message file, last part of the message path
  char description[20];  // shown on row 23 by the conference pick list
};

struct BoardEntry {
  char baseDirectory[20];   // first part of the message path
  char boardDirectory[13];  // second part of the message path, shown in the board field
  char boardName[41];       // shown on row 23 by the board pick list
  int16_t conferenceCount;
  ConferenceEntry conferences[MAX_CONFERENCES];
};

extern BoardEntry boardTable[MAX_BOARDS];
extern int16_t boardCount;
extern int16_t selectedBoard;
extern int16_t selectedConference;
extern char messagePath[MESSAGE_PATH_SIZE];

// Reads config.qwk from the current directory into boardTable; returns a status index, STATUS_NONE or
// STATUS_NO_CONFIG (the tables then keep what they held).
int16_t loadConfig();
// Composes messagePath from the selected board and conference.
void buildMessagePath();
// Composes the path of a conference's message file into `path`: the board's base directory, its board
// directory, a backslash and the conference's file name. Uses no global state.
void composeMessagePath(const BoardEntry& board, const ConferenceEntry& conference, char (&path)[MESSAGE_PATH_SIZE]);

// A count of config.qwk as the file gives it, before the tables' limits hold it, and where it was read.
struct ConfigCount {
  int16_t announced;
  ConfigToken token;
};

// What an editor of config.qwk needs to know beyond the tables: where the counts lie and where the
// tokens of each board end, so that it can raise a count and add tokens after the last ones read.
struct ConfigLayout {
  ConfigCount boards;
  ConfigCount conferences[MAX_BOARDS];
  size_t boardEnds[MAX_BOARDS];  // just after the last byte read for the board
  size_t end;                    // just after the last byte read
  bool cutShort;                 // the contents end before the boards and conferences they announce
};

// Reads the boards and conferences of config.qwk from `reader` into `table` and `count`, as loadConfig
// does, and where they lie into `layout` unless it is null. The entries of `table` that the file gives
// no token for keep what they held.
void readConfigTables(ConfigReader& reader, BoardEntry* table, int16_t& count, ConfigLayout* layout);
