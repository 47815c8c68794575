// The --json output: one JSON object per matching message, on one line.
#pragma once

#include <string>
#include <string_view>

#include "matchrecord.h"

// Appends a JSON string of UTF-8 text: quotes, backslashes and control characters are escaped, and
// what is not valid UTF-8 becomes U+FFFD, so that the output parses whatever the bytes were.
void appendJsonString(std::string& out, std::string_view utf8);

// Appends the object of one match and a line feed: board, conference, file, offset, number, date, time,
// from, to, subject, and the text when the record holds one (its lines joined by line feeds).
void appendJson(std::string& out, const MatchRecord& match);
