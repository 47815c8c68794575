// The message area, rows 6 to 21, and the viewer keys.
#pragma once

#include <cstdint>

extern int16_t topLine;
extern int16_t bottomLine;

// The top line at which a newly shown message opens: 0, or when highlighting, the start of the first
// page (of those PgDn steps through from the top) that shows the first highlighted line.
int16_t openingTopLine();
void drawMessageLines();
void clearMessageArea();
void scrollToTop();
void scrollBackLine();
void scrollBackPage();
void scrollToBottom();
void scrollForwardLine();
void scrollForwardPage();
// The record operations return true when a search result exists.
bool gotoLastRecord();
bool gotoNextRecord();
bool gotoFirstRecord();
bool gotoPreviousRecord();
