// A plain, slow reading of the search rules, written apart from the program's scan so that the fuzz
// targets can hold the program to it on any bytes: the expression levels, literal terms as they are or
// as whole words, and the record rules with this program's choices for block counts below 1 and above
// 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Whether the byte is a word's: a letter or digit of ASCII, the underscore, or a letter of code page
// 437, but for 0xE3, which ends a line in a text.
bool plainWordByte(uint8_t byte);

// Where the term occurs in the text up to its first NUL, as [start, end) spans, each start once; with
// wholeWord only where the bytes right before and after it are no word's. None for the empty term.
std::vector<std::pair<size_t, size_t>> plainOccurrences(const std::string& term, const std::string& text,
                                                        bool wholeWord);
// Whether the term occurs so in the text; the empty term occurs in every text.
bool plainOccurs(const std::string& term, const std::string& text, bool wholeWord);

// Whether the expression (trailing blanks already trimmed) holds for the text, which is searched up
// to its first NUL; with wholeWord its terms count only as whole words.
bool plainMatch(const std::string& expression, const std::string& text, bool wholeWord = false);

// The terms whose occurrences a match of the expression shows: those not empty, but for the last
// level's when a "!" inverts it.
std::vector<std::string> plainShownTerms(const std::string& expression);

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
