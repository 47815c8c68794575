// The screen file maildig.scr: the painted background of the form.
#pragma once

#include <cstdint>

// Paints rows 0-23 from maildig.scr; returns STATUS_NO_SCREEN_FILE when no copy can be opened. The copy
// in the start directory always wins; without one, the copy that came with the program is taken.
int16_t loadScreenFile();

// Names the directory of the running program, where the copies that came with it are looked for: the
// installed one in ../share/maildig/, then the build tree's beside the program. Until it is called (and
// for a directory name too long to keep) only the start directory is looked in.
void setProgramDirectory(const char* directory);
