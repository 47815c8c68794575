// Focus movement over the form and the board and conference pick lists on the status line.
#pragma once

#include <cstdint>

// Moves the focus to the next (previous) editable field, running the pick list of each pick field it
// passes; with this form it comes to rest on the search field, cell 0.
void nextField(int16_t& focusedField, int16_t& cursorPos);
void prevField(int16_t& focusedField, int16_t& cursorPos);
// Lets the user step through the entries of field 1 (boards) or 2 (conferences) and take one.
int16_t pickFromList(int16_t field, int16_t& cursorPos);
