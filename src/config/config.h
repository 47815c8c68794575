// The configuration: the boards and conferences of config.qwk, and the path of the chosen message file.
#pragma once

#include <cstdint>

constexpr int MAX_BOARDS = 10;
constexpr int MAX_CONFERENCES = 50;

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
extern char messagePath[45];

// Reads config.qwk from the current directory into boardTable; returns a status index.
int16_t loadConfig();
// Composes messagePath from the selected board and conference.
void buildMessagePath();
