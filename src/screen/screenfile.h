// The screen file maildig.scr: the painted background of the form.
#pragma once

#include <cstdint>

// Paints rows 0-23 from maildig.scr; returns STATUS_NO_SCREEN_FILE when it cannot be opened.
int16_t loadScreenFile();
