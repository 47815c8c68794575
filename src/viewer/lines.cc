// Message loading and the line table.
#include "viewer/lines.h"

#include "screen/status.h"

int16_t lineStarts[LINE_TABLE_SIZE];
int16_t lineCount;

int16_t showRecord() { return STATUS_NONE; }
