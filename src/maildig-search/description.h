// A conference as maildig-search names it, whatever holds it: what every output prints of it, what the
// Message-IDs made for its messages are made of, and what --board and --conference choose it by.
#pragma once

#include <cstdint>
#include <string>

// Each name in code page 437. A conference of config.qwk fills it from its entry (conferences.h).
struct ConferenceDescription {
  std::string boardId{};    // the board's directory: the domain of --mbox, the ids' place; --board takes it
  std::string boardName{};  // the board of the list, --print, --json and --mbox; --board takes it
  int32_t number = -1;      // the conference's number; -1 where it has none, as in config.qwk
  std::string name{};       // the conference of the list, --print, --json and --mbox; --conference takes it
  std::string file{};       // the name of its message file: the ids' place; --conference takes it
};
