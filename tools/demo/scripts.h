// Messages of the demo board written out in full: the sysops' long posts, board ads and art, a line
// width question, a program listing, and the one thread that holds the word "lighthouse".
#pragma once

#include <vector>

struct ScriptedMessage {
  const char* fileName;             // the conference's message file, as in config.qwk
  int position;                     // 0-based place among that conference's messages
  const char* from;
  const char* to;
  const char* subject;
  std::vector<const char*> lines;   // UTF-8, written as they stand, each ended by 0xE3
};

extern const std::vector<ScriptedMessage> scriptedMessages;
