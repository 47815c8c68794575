// Focus movement and the pick lists.
#include "form/focus.h"

#include "screen/status.h"

void nextField(int16_t&, int16_t& cursorPos) { cursorPos = 0; }
void prevField(int16_t&, int16_t& cursorPos) { cursorPos = 0; }
int16_t pickFromList(int16_t, int16_t& cursorPos) {
  cursorPos = 0;
  return STATUS_NONE;
}
