// The main key loop, its dispatch table and the search sequence of F10.
#include "app/loop.h"

#include "app/runsearch.h"
#include "config/config.h"
#include "form/fields.h"
#include "form/focus.h"
#include "screen/help.h"
#include "screen/screenfile.h"
#include "screen/status.h"
#include "viewer/area.h"
#include "viewer/lines.h"
#include "viewer/matchlist.h"

namespace {

const char BLANKS_78[] = "                                                                              ";
const char BLANKS_31[] = "                               ";
// sizeof counts the ending NUL, so 79 and 32 hold the runs to 78 and 31 blanks.
// SEARCH_BLANKED_COLUMNS is then 31, the first column the shorter run leaves uncovered.
static_assert(sizeof BLANKS_78 == 79 && sizeof BLANKS_31 == 32);
constexpr int16_t SEARCH_BLANKED_COLUMNS = sizeof BLANKS_31 - 1;

// Passes on what showStatus returns; callers take anything but 0 as a reason to stop.
int16_t show(int16_t status) { return showStatus(statusTexts[status]); }

// The field being left has the first say: when its onLeave gives a status that show reports as
// non-zero, focus and cursor stay where they are.
void focusStep(LoopState& s, bool forwards) {
  const int16_t status = fieldTable[s.focusedField].onLeave(s.focusedField);
  s.statusPending = status;
  if (show(status) != 0) return;
  if (forwards) {
    nextField(s.focusedField, s.cursorPos);
  } else {
    prevField(s.focusedField, s.cursorPos);
  }
}

// Overwrites the cell under the cursor, once the field's onKey has accepted the character. After
// the last cell the cursor wraps to 0 in the same field: at width 25, position 24 is followed by
// 0. The caller passes only 1 to 255, so the cast to a byte loses nothing.
void typeCharacter(LoopState& s, KeyCode c) {
  const FormField& f = fieldTable[s.focusedField];
  const int16_t status = f.onKey(s.focusedField, s.cursorPos, c);
  s.statusPending = status;
  if (show(status) != 0) return;
  f.buffer[s.cursorPos] = static_cast<uint8_t>(c);
  drawFieldChar(s.focusedField, s.cursorPos, c);
  s.cursorPos++;
  if (s.cursorPos >= f.width) s.cursorPos = 0;
}

// Each failure returns early, with the message area already cleared and the old topLine and
// bottomLine still in place.
void searchSequence(LoopState& s) {
  clearMessageArea();
  putText(BLANKS_31, STATUS_ROW, 0, PC_WHITE, PC_BLACK);
  // A longer status text would leave its tail behind the blanks: those cells get the background back.
  repaintFromScreenFile(STATUS_ROW, SEARCH_BLANKED_COLUMNS, statusTextLength());
  // Has to come before runSearch, which opens the file that messagePath names.
  buildMessagePath();
  int16_t status = runSearch();
  s.statusPending = status;
  if (show(status) != 0) return;
  // Set before showRecord so that a new result starts at its first match and not at the index left
  // by the previous search.
  currentRecord = 0;
  status = showRecord();
  s.statusPending = status;
  if (show(status) != 0) return;
  for (int16_t field = FIELD_SUBJECT; field <= FIELD_TO; field++) drawField(field);
  topLine = openingTopLine();
  // The window holds 16 lines, both ends included. With topLine 0 and 10 lines, 15 is cut to 9;
  // with no lines at all it becomes -1.
  bottomLine = static_cast<int16_t>(topLine + 15);
  if (bottomLine >= lineCount) bottomLine = static_cast<int16_t>(lineCount - 1);
  drawMessageLines();
}

// A failed move paints nothing here; the 1 it stores makes the next handleKey blank the status
// row.
void recordKey(LoopState& s, bool (*gotoRecord)()) {
  if (!gotoRecord()) s.statusPending = 1;
}

}  // namespace

void placeEditCursor(const LoopState& s) {
  drawFieldChar(s.focusedField, s.cursorPos, fieldTable[s.focusedField].buffer[s.cursorPos]);
}

bool handleKey(LoopState& s, KeyCode key) {
  // Done before the dispatch, so that a status the key itself produces is not wiped. Other values
  // than 1 leave their text on the row.
  if (s.statusPending == 1) {
    putText(BLANKS_78, STATUS_ROW, 0, PC_BLACK, PC_BLACK);
    s.statusPending = 0;
  }
  // After any other key, F1 starts again with the field's help; only two F1 in a row reach the key
  // help.
  if (key != KEY_F1) s.helpShown = 0;
  switch (key) {
    case KEY_BACKSPACE:
      // The cursor moves first, so that deleteChar works on the cell it has moved to.
      cursorLeft(s.focusedField, s.cursorPos);
      deleteChar(s.focusedField, s.cursorPos);
      break;
    case KEY_TAB:
    case KEY_CR:
      focusStep(s, true);
      break;
    case KEY_ESC:
      return false;
    case KEY_SHIFT_TAB:
      focusStep(s, false);
      break;
    case KEY_F1:
      if (s.helpShown == 1) {
        s.helpShown = 0;
        showHelpWindow();
      } else {
        s.helpShown = 1;
        showFieldHelp(s.focusedField);
      }
      break;
    case KEY_F5:
      if (fieldTable[s.focusedField].readOnly != 1) eraseField(s.focusedField, s.cursorPos);
      break;
    case KEY_F10:
      searchSequence(s);
      break;
    case KEY_HOME: scrollToTop(); break;
    case KEY_UP: scrollBackLine(); break;
    case KEY_PGUP: scrollBackPage(); break;
    case KEY_LEFT: cursorLeft(s.focusedField, s.cursorPos); break;
    case KEY_RIGHT: cursorRight(s.focusedField, s.cursorPos); break;
    case KEY_END: scrollToBottom(); break;
    case KEY_DOWN: scrollForwardLine(); break;
    case KEY_PGDN: scrollForwardPage(); break;
    case KEY_INS: insertBlank(s.focusedField, s.cursorPos); break;
    case KEY_DEL: deleteChar(s.focusedField, s.cursorPos); break;
    case KEY_CTRL_END: recordKey(s, gotoLastRecord); break;
    case KEY_CTRL_PGDN: recordKey(s, gotoNextRecord); break;
    case KEY_CTRL_HOME: recordKey(s, gotoFirstRecord); break;
    case KEY_CTRL_PGUP: recordKey(s, gotoPreviousRecord); break;
    default:
      // Every other character is typed, control characters included; other extended keys do nothing.
      if (key >= 1 && key <= 255) typeCharacter(s, key);
      break;
  }
  return true;
}

void runMainLoop() {
  LoopState state;
  for (;;) {
    placeEditCursor(state);
    // Polls until a key is there, so readKey is called only when one is waiting.
    while (!keyReady()) {
    }
    if (!handleKey(state, readKey())) return;
  }
}
