// The help displays: a field's help on the status line, and the framed key help window.
#include "screen/help.h"

#include <cstdio>

#include "screen/screen.h"
#include "screen/status.h"

namespace {

// Rows 1 to 20, columns 20 to 61, in code page 437: a double frame around the keys.
const char* const helpWindowLines[20] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD HELP "
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA ESC = Exit Program                     \xBA",
    "\xBA F1 = Help                              \xBA",
    "\xBA F5 = Erase Field                       \xBA",
    "\xBA F10 = Start Search                     \xBA",
    "\xBA ^HOME = Go To First Message            \xBA",
    "\xBA ^PgDn = Next Message                   \xBA",
    "\xBA ^PgUp = Previous Message               \xBA",
    "\xBA ^END = Go To Last Message              \xBA",
    "\xBA HOME = Go To First Page                \xBA",
    "\xBA PgDn = Scroll Message Up 1 Page        \xBA",
    "\xBA PgUp = Scroll Message Dn 1 Page        \xBA",
    "\xBA END = Go To Last Page                  \xBA",
    "\xBA Dn Arrow = Scroll Message Up 1 Line    \xBA",
    "\xBA Up Arrow = Scroll Message Dn 1 Line    \xBA",
    "\xBA INS = Insert blank at cursor           \xBA",
    "\xBA DEL = Delete character at cursor       \xBA",
    "\xBA                                        \xBA",
    "\xBA     Press any key to continue...       \xBA",
    "\xC8"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
};

// Static storage starts these as null, so a field has no note until setFieldHelpNote stores one.
// Only the pointer is kept.
const char* fieldHelpNotes[FIELD_HELP_COUNT];

}  // namespace

void showFieldHelp(int16_t field) {
  // Restoring leaves the cursor on the region's last cell, row 24 column 79, so a caller that
  // needs it elsewhere must move it.
  saveRegion(STATUS_ROW, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
  const char* text = statusTexts[STATUS_FIELD_HELP + field];
  // Declared outside the if because text may still point into it when putText runs.
  char withNote[SCREEN_COLUMNS + 1];
  if (fieldHelpNotes[field] != nullptr) {
    // The buffer cuts the line at 80 characters: the search help's 59 and two blanks leave 19
    // columns for its note.
    snprintf(withNote, sizeof withNote, "%s  %s", text, fieldHelpNotes[field]);
    text = withNote;
  }
  putText(text, STATUS_ROW, 0, PC_WHITE, PC_GREEN);
  // The key is dropped, so Esc closes the help without ending the program. An empty help text
  // waits here too.
  readKey();
  restoreRegion(STATUS_ROW, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
}

void showHelpWindow() {
  saveRegion(1, 20, 22, 61);
  // n is both the screen row and the one-based line number; 42 characters from column 20 end at
  // column 61.
  for (int16_t n = 1; n <= 20; n++) putText(helpWindowLines[n - 1], n, 20, PC_WHITE, PC_GREEN);
  // Comes after the painting, since putText moves the cursor.
  hideCursor();
  readKey();
  restoreRegion(1, 20, 22, 61);
}

void setFieldHelpNote(int16_t field, const char* note) { fieldHelpNotes[field] = note; }

const char* helpWindowLine(int16_t n) { return helpWindowLines[n - 1]; }
