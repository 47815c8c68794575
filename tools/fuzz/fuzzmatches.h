// The matches that the fuzz targets of the export writers hand them, read from the input: the board and
// conference they come from (or none, for a FILE of the command line), then records of any bytes.
//
// Input: a byte whose bit 0 puts the matches on a board of the base, whose bit 1 has their texts
// written and whose bit 2 their kludge lines; the board's directory, the board's name, the conference's
// description and the file's path (its file name too), each ended by a NUL (and cut to what its field
// holds); then up to 4 records, each a 128-byte header (cut short: blanks after it) and its text, which
// ends at a NUL or at the end of the input. Each header's block count is made that of its text, so
// that the records make a conference's file, whose index gives them their links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "matchrecord.h"
#include "threads.h"

struct FuzzMatches {
  bool inBase;
  bool withText;
  bool withKludges;
  ConferenceDescription conference;  // its names as a config.qwk entry gives them
  std::string file;
  // Each record's header block, then its text as the record reader leaves it: the blocks read in full,
  // the last one filled with blanks, and a NUL.
  std::vector<std::string> records;
  std::vector<int64_t> offsets;

  // The match of records[index], as the program hands it to a writer, with the links given.
  MatchRecord match(size_t index, const MessageLinks* links) const;
  // The links of every record as the program makes them: through the index of the file the records
  // make, one after another.
  std::vector<MessageLinks> links() const;
};

FuzzMatches readFuzzMatches(const uint8_t* data, size_t size);

// What the exports show of a record, read plainly: a header field without its trailing blanks and
// NULs, and the text up to its NUL without the blanks after its last line end.
std::string plainField(const std::string& record, HeaderField field);
std::string plainText(const std::string& record);
