// The two help displays: a field's one-line help on the status line, and the framed key help window.
#pragma once

#include <cstdint>

// Shows the help of a field (0-8) on row 23 until a key is pressed, then puts rows 23-24 back. A note
// of the field follows its text two blanks on, as far as the row has room.
void showFieldHelp(int16_t field);
// Gives a field (0-8) a note, or none with nullptr, as every field starts: a few words on what the
// command line changed about the field. The text must outlive its use.
void setFieldHelpNote(int16_t field, const char* note);
// Shows the key help window until a key is pressed, then puts the screen under it back.
void showHelpWindow();

// Line n (1-20) of the key help window, as it is painted on row n from column 20.
const char* helpWindowLine(int16_t n);
