// The --mbox output: the matching messages as a mailbox in the mbox format that mail clients read.
#pragma once

#include <string>
#include <string_view>

#include "matchrecord.h"

// Appends a header field's value after the "Name: " that `out` ends in: as it stands when it is
// printable ASCII that does not begin with a blank, else as RFC 2047 encoded words of UTF-8, each line
// that holds them at most 76 characters long, folded before the next word.
void appendHeaderValue(std::string& out, std::string_view utf8);

// Appends one message: the From_ line; the From, To, Subject and Date headers (the Date in the time
// zone of a TZUTC kludge, else -0000); Message-ID, In-Reply-To and References from match.links; the
// board and conference header; an X-FTN- header for each kludge line at the start of the text and
// each SEEN-BY, PATH and 0x01 line at its end; the MIME headers of UTF-8 text; a blank line; the text
// without those lines, and the blank line that ends a message. The text is 8bit, with a "From " at a
// line start quoted as ">From " (and ">From " as ">>From ", and so on), or quoted-printable where one of
// its lines is longer than RFC 5322 allows.
void appendMbox(std::string& out, const MatchRecord& match);
