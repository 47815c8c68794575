// Plain readings of what the exports do with kludge lines and ids, written apart from the program's
// own so that the fuzz targets of the writers can hold them to it: which lines of a text are kludges
// and where its tail lies, the header or member each kludge becomes, the ids of MSGID kludges, and
// what must hold of the ids and replies read back from an export.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fuzzmatches.h"

// A line read as a kludge: its name and value; name empty when the line is none.
struct PlainKludge {
  std::string name;
  std::string value;
};

// The kludge of a line at the start of a text (0x01 NAME: or NAME blank, or @ and a kludge name of
// QWK packets with a colon), or at its end (0x01, SEEN-BY:, PATH:): at most 255 bytes, printable ASCII
// after the lead, a value after the blanks.
PlainKludge plainKludge(const std::string& line, bool atStart);

// The lines of a record's text (the text up to its NUL, without the blanks after its last line end,
// split at the line ends) and how they divide: [0, start) the kludges that begin it, [tail, size) its
// tail of tear, origin, end kludges and blank lines, [control, size) the end kludges and the blank
// lines after them.
struct PlainTextParts {
  std::vector<std::string> lines;  // code page 437
  size_t start, tail, control;
};
PlainTextParts plainTextParts(const std::string& record);

// The Message-ID of a MSGID or REPLY value "ADDRESS SERIAL", or empty.
std::string plainKludgeId(const std::string& value);

// The value of the first start kludge of the name (in any case), or empty.
std::string plainStartKludge(const PlainTextParts& parts, const std::string& name);

// True for "<" dot-atom "@" dot-atom ">" of RFC 5322 within 250 bytes.
bool plainIsMessageId(const std::string& id);

// The ids and replies an export gave the records, read back.
struct ReadLinks {
  std::string id;
  std::string inReplyTo;  // empty for none
  std::vector<std::string> references;
};

// Checks the links read back against the records they belong to: every id is a Message-ID, and no two
// records share one; a record's MSGID kludge gives its id where no record before it has that one, and
// other ids are made under .invalid; a reply names the message replied to, which is a record of the
// conference or, by its REPLY kludge, one elsewhere, and never the record itself; References end in
// In-Reply-To and hold at most 20 distinct ids; and the replies within the records run in no loop.
void checkReadLinks(const FuzzMatches& matches, const std::vector<ReadLinks>& links);
