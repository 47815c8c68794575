// The demo board: two boards of conferences, their config.qwk and their message files, generated
// from a fixed seed so that every build writes the same bytes.
#pragma once

#include <string>
#include <vector>

#include "phrases.h"

struct DemoConference {
  const char* fileName;     // as in config.qwk; the file on disk has the name in small letters
  const char* description;  // at most 19 characters, no blanks
  int messages;
  const Topic* topic;
  const Topic* aside;       // where the occasional off-topic sentence comes from
};

struct DemoBoard {
  const char* boardDirectory;  // as in config.qwk; on disk in small letters under boards/
  const char* boardName;       // at most 40 characters, no blanks
  const char* origin;          // the origin line of its messages
  std::vector<DemoConference> conferences;
};

// Every board's base directory in config.qwk, DOS style; on disk it is boards/.
constexpr const char* DEMO_BASE_DIRECTORY = "BOARDS\\";

extern const std::vector<DemoBoard> demoBoards;

// Writes config.qwk and the message files under directory (which must exist); returns false with a
// message when a file cannot be written.
bool writeDemoBoard(const std::string& directory, std::string& error);

// The path of a conference's message file under the demo directory, as it is written to disk.
std::string demoMessagePath(const std::string& directory, const DemoBoard& board, const DemoConference& conference);
