// Match highlighting in the message area (the --highlight option): every occurrence of a term of the
// last search that is not negated is shown in a colour of its own.
#pragma once

#include <cstdint>

#include "screen/screen.h"
#include "search/expression.h"

// Off unless the command line asks for it; off, the message area shows exactly what it always did.
extern bool highlightMatches;

// Black on brown: black on yellow with 16 colours and with 8, and reverse video without colour, since
// the background is not black.
constexpr int16_t HIGHLIGHT_FOREGROUND = PC_BLACK;
constexpr int16_t HIGHLIGHT_BACKGROUND = PC_BROWN;

// Marks every byte of messageText, up to its first NUL, that lies in a match of a term of the
// expression that is not negated, by the search's rules (search/highlights.h). Overlapping occurrences
// are all marked; the empty term marks nothing. Allocates nothing for literal terms.
void markHighlights(const Expression& expression);
// True when the byte at position of messageText was marked by the last markHighlights.
bool isHighlighted(int position);
// The first line of the line table that shows a marked byte, or -1 when none does.
int16_t firstHighlightedLine();
