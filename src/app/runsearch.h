// The search of F10: the search field's expression over the chosen conference's message file, with the
// spinner on the status line while the file is scanned.
#pragma once

#include <cstdint>

// Trims the search field, opens messagePath (closing the file of the previous search), checks the
// parentheses and fills the match list (viewer/matchlist.h) from the file; returns a status index.
int16_t runSearch();
