// Importing one QWK packet into the MAILDIG directory, the current directory: a message file per
// conference under boards/, and the boards and conferences that name them in config.qwk.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "packet/control.h"

// What became of a packet; the process exit status is built from these.
enum class ImportOutcome {
  IMPORTED,  // every message of the packet is in its conference's file and on the lists
  PARTLY,    // some messages are, and the problems with the others were reported
  NOTHING,   // none could be imported
};

// Text as one config.qwk token: blanks, other control bytes and DEL become underscores (no token may
// hold whitespace, and 0x1A would end the file), and the result is cut to `width` bytes.
std::string configToken(std::string_view text, size_t width);

// Imports the packet at `path` (an archive or a directory). Writes a line per conference that holds
// messages to `report` and every problem, naming the packet, to `problems`.
ImportOutcome importPacket(const std::string& path, FILE* report, FILE* problems);
