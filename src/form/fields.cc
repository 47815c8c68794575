// The field table and the line editor: overwrite mode on fixed-width buffers, every change painted.
#include "form/fields.h"

#include "screen/status.h"
#include "search/record.h"

// Describes the form as a table whose rows tie a buffer to a place on the screen, and edits those
// buffers in place. An editing function finds its row by field number, changes the cells, writes
// the NUL behind them and repaints the whole field, so buffer and screen agree. The caller owns
// the cursor cell; erasing and the two cursor moves change it, while inserting and deleting leave
// it.
uint8_t searchBuffer[SEARCH_WIDTH + 1];
uint8_t boardFieldBuffer[PICK_FIELD_WIDTH + 1];
uint8_t conferenceFieldBuffer[PICK_FIELD_WIDTH + 1];

int16_t acceptAll(int16_t, int16_t, KeyCode) { return STATUS_NONE; }
int16_t acceptAll(int16_t) { return STATUS_NONE; }

namespace {
// The pointer type picks the overload of acceptAll: three parameters here, one for the leave hook.
constexpr KeyHook acceptKey = acceptAll;
constexpr LeaveHook acceptLeave = acceptAll;
}  // namespace

// Fields 3 to 7 are slices of the header block of the message being shown; field 8 is its text.
const FormField fieldTable[FIELD_COUNT] = {
    {searchBuffer, 0, 15, SEARCH_WIDTH, PC_CYAN, PC_BLACK, 0, acceptKey, acceptLeave},
    {boardFieldBuffer, 2, 12, PICK_FIELD_WIDTH, PC_CYAN, PC_BLACK, 0, acceptKey, acceptLeave},
    {conferenceFieldBuffer, 2, 50, PICK_FIELD_WIDTH, PC_CYAN, PC_BLACK, 0, acceptKey, acceptLeave},
    {messageHeader.bytes + HEADER_SUBJECT.offset, 3, 12, HEADER_SUBJECT.width, PC_CYAN, PC_BLACK, 1, acceptKey, acceptLeave},
    {messageHeader.bytes + HEADER_DATE.offset, 3, 50, HEADER_DATE.width, PC_CYAN, PC_BLACK, 1, acceptKey, acceptLeave},
    {messageHeader.bytes + HEADER_TIME.offset, 3, 60, HEADER_TIME.width, PC_CYAN, PC_BLACK, 1, acceptKey, acceptLeave},
    {messageHeader.bytes + HEADER_FROM.offset, 4, 12, HEADER_FROM.width, PC_CYAN, PC_BLACK, 1, acceptKey, acceptLeave},
    {messageHeader.bytes + HEADER_TO.offset, 4, 50, HEADER_TO.width, PC_CYAN, PC_BLACK, 1, acceptKey, acceptLeave},
    {messageText, 6, 1, MESSAGE_TEXT_SIZE - 1, PC_CYAN, PC_BLACK, 1, acceptKey, acceptLeave},
};

void drawFieldChar(int16_t field, int16_t cell, int16_t character) {
  const FormField& f = fieldTable[field];
  putChar(static_cast<uint8_t>(character), f.row, static_cast<int16_t>(f.column + cell), f.foreground,
          f.background);
}

void drawField(int16_t field) {
  const FormField& f = fieldTable[field];
  for (int16_t i = 0; i < f.width; i++) drawFieldChar(field, i, f.buffer[i]);
}

// Fields 3 to 7 lie in messageHeader, so this also blanks those parts of the message held there.
void clearAllFields() {
  for (int16_t field = FIELD_SEARCH; field <= FIELD_TO; field++) {
    const FormField& f = fieldTable[field];
    for (int16_t i = 0; i < f.width; i++) f.buffer[i] = ' ';
    drawField(field);
  }
}

void eraseField(int16_t field, int16_t& cell) {
  const FormField& f = fieldTable[field];
  for (int16_t i = 0; i < f.width; i++) f.buffer[i] = ' ';
  // Index width is one past the cells. The editable buffers have a byte for it; a header slice
  // does not, so this must not be called on one.
  f.buffer[f.width] = '\0';
  drawField(field);
  cell = 0;
}

void insertBlank(int16_t field, int16_t cell) {
  const FormField& f = fieldTable[field];
  // Runs from the right so that no cell is overwritten before it is copied: "abcde" with cell 1
  // becomes "a bcd", losing the e. On the last cell nothing moves.
  for (int16_t i = static_cast<int16_t>(f.width - 2); i >= cell; i--) f.buffer[i + 1] = f.buffer[i];
  f.buffer[cell] = ' ';
  f.buffer[f.width] = '\0';
  drawField(field);
}

void deleteChar(int16_t field, int16_t cell) {
  const FormField& f = fieldTable[field];
  // Runs from the left for the same reason: "abcde" with cell 1 becomes "acde ".
  for (int16_t i = cell; i <= f.width - 2; i++) f.buffer[i] = f.buffer[i + 1];
  f.buffer[f.width - 1] = ' ';
  f.buffer[f.width] = '\0';
  drawField(field);
}

void cursorRight(int16_t field, int16_t& cell) {
  cell++;
  if (cell >= fieldTable[field].width) cell = 0;
}

void cursorLeft(int16_t field, int16_t& cell) {
  // The cell is signed, so stepping left from 0 gives -1, which wraps to the last cell.
  cell--;
  if (cell < 0) cell = static_cast<int16_t>(fieldTable[field].width - 1);
}
