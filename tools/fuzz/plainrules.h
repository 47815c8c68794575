// A plain, slow reading of the search rules, written apart from the program's scan so that the fuzz
// targets can hold the program to it on any bytes: the expression levels, and the record rules with
// this program's choices for block counts below 1 and above 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whether the expression (trailing blanks already trimmed) holds for the text, which is searched up
// to its first NUL.
bool plainMatch(const std::string& expression, const std::string& text);

// The number of "(" minus the number of ")".
int plainBalance(const std::string& expression);

struct PlainRecord {
  std::string header;  // 128 bytes; a header cut short by the end of the file goes on in blanks
  std::string text;    // the text blocks read in full, at most 127
  int64_t next;        // offset of the next record, or -1 when the header was cut short
};

// The record whose header starts at offset of the file's bytes.
PlainRecord plainRead(const std::string& file, int64_t offset);

// The header offsets of the matching records, in file order, at most limit of them.
std::vector<int64_t> plainScan(const std::string& file, const std::string& expression, size_t limit);
