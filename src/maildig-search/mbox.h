// The --mbox output: the matching messages as a mailbox in the mbox format that mail clients read.
#pragma once

#include <string>
#include <string_view>

#include "matchrecord.h"

// Appends a header field's value: as it stands when it is printable ASCII that does not begin with a
// blank, else as RFC 2047 encoded words of UTF-8, folded onto continuation lines so that no line grows
// long.
void appendHeaderValue(std::string& out, std::string_view utf8);

// Appends one message: the From_ line, the From, To, Subject and Date headers, the board and conference
// header, the MIME headers of UTF-8 text, a blank line, the text with a "From " at a line start quoted
// as ">From " (and ">From " as ">>From ", and so on), and the blank line that ends a message.
void appendMbox(std::string& out, const MatchRecord& match);
