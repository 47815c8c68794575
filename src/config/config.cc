// Reading config.qwk and composing the message path.
#include "config/config.h"

#include "screen/status.h"

BoardEntry boardTable[MAX_BOARDS];
int16_t boardCount;
int16_t selectedBoard;
int16_t selectedConference;
char messagePath[45];

int16_t loadConfig() { return STATUS_NONE; }

void buildMessagePath() {}
