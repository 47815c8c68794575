// The screen file maildig.scr: the painted background of the form.
#pragma once

#include <cstdint>

// Paints rows 0-23 from maildig.scr; returns STATUS_NO_SCREEN_FILE when no copy can be opened. The copy
// in the start directory always wins; without one, the copy that came with the program is taken.
int16_t loadScreenFile();
// Paints the cells left to right - 1 of a row of 0-23 again as the last loadScreenFile left them: as the
// screen file painted them, or, when it found none, as the screen stood then. Nothing when right <= left.
void repaintFromScreenFile(int16_t row, int16_t left, int16_t right);

// Names the directory of the running program, where the copies that came with it are looked for: the
// installed one in ../share/maildig/, then the build tree's beside the program. Until it is called (and
// for a directory name too long to keep) only the start directory is looked in.
void setProgramDirectory(const char* directory);
