// The plain outputs: the list of matches, the counts, the conferences with matches, and the messages
// printed in full with their terms highlighted. Every byte of a message shows as its glyph, so that no
// message can steer the terminal or break a line apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "matchrecord.h"
#include "search/expression.h"

// The board and conference, tab-separated, for a record of the base; the packet's file and the
// conference for one of a packet; FILE among several; nothing for a FILE alone.
void appendPlace(std::string& out, const MatchRecord& match);

// Offset, date, time, sender and subject, after the board and conference when the record has them.
void appendListLine(std::string& out, const MatchRecord& match);

// The header lines, a blank line and the text, one line per line of the text, its kludge, tear and
// origin lines left out unless `kludges`; the matches of the terms of the expression that a match shows
// are framed in colour when highlight is given.
void appendPrinted(std::string& out, const MatchRecord& match, const Expression* highlight, bool kludges);
