// The message area and the viewer keys.
#include "viewer/area.h"

int16_t topLine;
int16_t bottomLine;

void drawMessageLines() {}
void clearMessageArea() {}
void scrollToTop() {}
void scrollBackLine() {}
void scrollBackPage() {}
void scrollToBottom() {}
void scrollForwardLine() {}
void scrollForwardPage() {}
bool gotoLastRecord() { return false; }
bool gotoNextRecord() { return false; }
bool gotoFirstRecord() { return false; }
bool gotoPreviousRecord() { return false; }
