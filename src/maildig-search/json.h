// The --json output: one JSON object per matching message, on one line.
#pragma once

#include <string>
#include <string_view>

#include "matchrecord.h"

// Appends a JSON string of UTF-8 text: quotes, backslashes and control characters are escaped, and
// what is not valid UTF-8 becomes U+FFFD, so that the output parses whatever the bytes were.
void appendJsonString(std::string& out, std::string_view utf8);

// What an object holds beyond the header: the text, and the kludge lines in a member of their own.
struct JsonParts {
  bool text;
  bool kludges;
};

// Appends the object of one match and a line feed: board, conference, file, offset, number, date, time,
// from, to, subject, message_id, in_reply_to (null for none) and references from match.links; with
// parts.text the text without its kludge, tear and origin lines (its lines each ended by a line feed);
// with parts.kludges those lines, each a string, in the order of the text. The match's text must be
// read.
void appendJson(std::string& out, const MatchRecord& match, JsonParts parts);
