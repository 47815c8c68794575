// The two help displays: a field's one-line help on the status line, and the framed key help window.
#pragma once

#include <cstdint>

// Shows the help of a field (0-8) on row 23 until a key is pressed, then puts rows 23-24 back.
void showFieldHelp(int16_t field);
// Shows the key help window until a key is pressed, then puts the screen under it back.
void showHelpWindow();

// Line n (1-20) of the key help window, as it is painted on row n from column 20.
const char* helpWindowLine(int16_t n);
