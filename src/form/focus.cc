// Focus movement and the board and conference pick lists on the status line.
#include "form/focus.h"

#include "config/config.h"
#include "form/fields.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "screen/status.h"

namespace {

const char BLANKS_61[] = "                                                             ";
static_assert(sizeof BLANKS_61 == 62);

int16_t entryCount(int16_t field) {
  if (field == FIELD_BOARD) return boardCount;
  // A selection left from a board that is no longer listed has no conferences to offer.
  return selectedBoard < boardCount ? boardTable[selectedBoard].conferenceCount : 0;
}

// The text of entry n shown on row 23, and the text shown in the field and copied into it.
const char* rowText(int16_t field, int16_t n) {
  return field == FIELD_BOARD ? boardTable[n].boardName : boardTable[selectedBoard].conferences[n].description;
}
const char* fieldText(int16_t field, int16_t n) {
  return field == FIELD_BOARD ? boardTable[n].boardDirectory : boardTable[selectedBoard].conferences[n].fileName;
}

void paintEntry(int16_t field, int16_t n, int blanks, int16_t& cursorPos) {
  putText(BLANKS_61 + (sizeof BLANKS_61 - 1 - blanks), STATUS_ROW, 0, PC_WHITE, PC_BLACK);
  putText(rowText(field, n), STATUS_ROW, 0, PC_WHITE, PC_BLACK);
  eraseField(field, cursorPos);
  putText(fieldText(field, n), fieldTable[field].row, fieldTable[field].column, PC_WHITE, PC_BLACK);
}

// The conference field shows the conference that a search will use: the kept index on the board
// selected now, or blanks when that board has no conference at the index.
void showSelectedConference() {
  uint8_t* buffer = fieldTable[FIELD_CONFERENCE].buffer;
  for (int i = 0; i < PICK_FIELD_WIDTH; i++) buffer[i] = ' ';
  buffer[PICK_FIELD_WIDTH] = '\0';
  const BoardEntry& board = boardTable[selectedBoard];
  if (selectedConference >= 0 && selectedConference < board.conferenceCount) {
    const char* text = board.conferences[selectedConference].fileName;
    for (int i = 0; text[i] != '\0'; i++) buffer[i] = static_cast<uint8_t>(text[i]);
  }
  drawField(FIELD_CONFERENCE);
}

void moveFocus(int16_t& focusedField, int16_t& cursorPos, int16_t step) {
  for (;;) {
    do {
      focusedField = static_cast<int16_t>(focusedField + step);
      if (focusedField > FIELD_TEXT) focusedField = 0;
      if (focusedField < 0) focusedField = FIELD_TEXT;
    } while (fieldTable[focusedField].readOnly != 0);
    cursorPos = 0;
    if (focusedField != FIELD_BOARD && focusedField != FIELD_CONFERENCE) return;
    eraseField(focusedField, cursorPos);
    pickFromList(focusedField, cursorPos);
  }
}

}  // namespace

void nextField(int16_t& focusedField, int16_t& cursorPos) { moveFocus(focusedField, cursorPos, 1); }

void prevField(int16_t& focusedField, int16_t& cursorPos) { moveFocus(focusedField, cursorPos, -1); }

int16_t pickFromList(int16_t field, int16_t& cursorPos) {
  const int16_t count = entryCount(field);
  // A list without entries is passed over: nothing outside the list is read, the field stays blank and
  // the selection keeps its index, so a search then reports that the conference is not found.
  if (count <= 0) return STATUS_NONE;
  int16_t n = 0;
  KeyCode key = 0;
  bool helpShown = false;
  paintEntry(field, n, field == FIELD_BOARD ? 25 : 20, cursorPos);
  while (key != KEY_ESC && key != KEY_CR) {
    hideCursor();
    while (!keyReady()) {
    }
    key = readKey();
    if (key == KEY_F1) {
      if (helpShown) {
        helpShown = false;
        showHelpWindow();
      } else {
        helpShown = true;
        showFieldHelp(field);
      }
    } else {
      helpShown = false;
      if (key == KEY_UP) n = static_cast<int16_t>(n == 0 ? count - 1 : n - 1);
      if (key == KEY_DOWN) n = static_cast<int16_t>(n + 1 == count ? 0 : n + 1);
    }
    paintEntry(field, n, 20, cursorPos);
  }
  const char* text = fieldText(field, n);
  for (int i = 0; text[i] != '\0'; i++) fieldTable[field].buffer[i] = static_cast<uint8_t>(text[i]);
  if (field == FIELD_BOARD) {
    selectedBoard = n;
    showSelectedConference();
  } else {
    selectedConference = n;
  }
  putText(BLANKS_61, STATUS_ROW, 0, PC_WHITE, PC_BLACK);
  drawField(field);
  return STATUS_NONE;
}
