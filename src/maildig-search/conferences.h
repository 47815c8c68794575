// The files to search: the conferences of config.qwk, chosen by --board and --conference, or FILE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "description.h"

// One message file to search.
struct Conference {
  std::optional<ConferenceDescription> description;  // none for a FILE of the command line
  std::string path;  // composed as the program composes it, FILE as given, or a packet's file
  int fd;            // FILE, opened already; -1 for a conference of config.qwk
  bool packet = false;  // a conference of the packet at path, its messages in fd
};

// The description of a conference of config.qwk: its board's directory and name, its description and
// its file's name.
ConferenceDescription describeConference(const BoardEntry& board, const ConferenceEntry& conference);

// Whether a name given on the command line names an entry: the same code page 437 text, without regard
// to letter case.
bool sameName(std::string_view name, std::string_view entry);

// The conferences of boardTable in config.qwk order, restricted to the boards and conferences named
// (each name as the pick lists show it: a board by its directory or its name, a conference by its file
// or its description, without regard to letter case; no names, all of them). False, with a message in
// *unmatched, when a name matches no board, or no conference of the boards chosen.
bool chooseConferences(const std::vector<std::string>& boards, const std::vector<std::string>& conferences,
                       std::vector<Conference>* chosen, std::string* unmatched);

// The names that --board takes, as --complete lists them for completion scripts: the boards' names, in
// config.qwk order, in code page 437, each once and none empty.
std::vector<std::string> boardNames();
// The same for --conference: the descriptions of the conferences on the boards named (on every board when
// none are). False, with a message in *unmatched, when a board name matches no board.
bool conferenceNames(const std::vector<std::string>& boards, std::vector<std::string>* names, std::string* unmatched);

// Opens a message file, a conference's path or FILE of the command line, as the program opens the paths
// of config.qwk: backslashes separate directories and a name missing as written is found in another
// letter case, so that a path the outputs print (BOARDS\RETRONET\GENERAL.MSG) is found. The
// descriptor, or -1 with the reason in *problem. Threads may call it side by side.
int openMessageFile(const std::string& path, std::string* problem);