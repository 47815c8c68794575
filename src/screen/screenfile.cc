// Loading the screen file.
#include "screen/screenfile.h"

#include "screen/status.h"

int16_t loadScreenFile() { return STATUS_NO_SCREEN_FILE; }
