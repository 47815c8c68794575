// The control lines that packets from networked boards carry in a message's text: the kludge lines that
// begin it (a line led by the byte 0x01, or by "@" and a kludge name and a colon), and the lines that end
// it (the tear line, the origin line, SEEN-BY and PATH lines and further 0x01 lines). One reader of
// them for every program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qwk/layout.h"

// Longer lines are text: no kludge needs near as many bytes, and a value must fit a mail header line.
constexpr size_t MAX_KLUDGE_LINE = 255;

enum KludgePlace : uint8_t {
  KLUDGE_AT_START,  // 0x01 or "@" lines
  KLUDGE_AT_END,    // 0x01, "SEEN-BY:" and "PATH:" lines
};

// A kludge line read: its name as written (MSGID, Via, SEEN-BY) and its value without the blanks
// around it.
struct Kludge {
  std::string_view name;
  std::string_view value;
};

// Reads one line (without its line end) as a kludge line of the place. A 0x01 line takes any name of
// letters, digits, "-" and "_", ended by a colon or a blank; an "@" line only one of the kludge names
// that packets write (MSGID, REPLY, PID, TZUTC, CHRS, ...; in any letter case), ended by a colon, as
// "@" may begin a line of prose. A line that is longer than MAX_KLUDGE_LINE, holds a byte outside
// printable ASCII after its lead, or has an empty value is no kludge line.
bool readKludge(std::string_view line, KludgePlace place, Kludge* kludge);
// False when no line of the text can be a kludge line of a text's start: it holds no 0x01 and no "@".
bool mayHoldStartKludges(std::string_view text);

// The tear line: "---" alone or followed by a blank and anything.
bool isTearLine(std::string_view line);
// The origin line: " * Origin: " and the board's name and address.
bool isOriginLine(std::string_view line);

// Where the control lines of a text lie, by line index.
struct KludgeLines {
  size_t start;    // lines [0, start) are kludge lines
  size_t tail;     // lines [tail, size) end the text: tear, origin, end kludges, blank lines; size for none
  size_t control;  // the first end kludge: lines [control, size) are they and the blank lines after them;
                   // size when there is none
};

// The kludge lines that begin the lines of a text, and the tail that ends it: at most one tear line, then
// at most one origin line, then end kludges, each part optional, then blank lines; the tail is empty
// when it holds none of these but blank lines, and it never reaches into the start's kludges. Tear and
// origin lines are text a reader reads and may hold any byte, but no more than MAX_KLUDGE_LINE.
KludgeLines findKludgeLines(const std::vector<std::string_view>& lines);

// The kludges that begin a text of lines ended by LINE_END, up to its NUL, in turn up to the first line
// that is none, with `visit` called for each, as findKludgeLines reads them from the text's lines
// (textLines) but without splitting the rest: for readers of every record of a file. True when a line
// ended by LINE_END stopped them; of a text read only in part, anything else leaves them unknown (its
// last line may be cut short), and the whole text must be read.
template <typename Visit>
bool visitStartKludges(const uint8_t* text, Visit visit);

// The value of the first kludge at the start with the name (in any letter case); false when none.
bool startKludge(const std::vector<std::string_view>& lines, const KludgeLines& where, std::string_view name,
                 std::string_view* value);

// The offset from UTC of a TZUTC kludge's value, in minutes: an optional sign and four digits HHMM, at
// most 23 hours and 59 minutes; false for anything else.
bool readUtcOffset(std::string_view value, int* minutes);

// True when the kludge's name is `name` in any letter case.
bool isKludge(const Kludge& kludge, std::string_view name);

// The two parts of a MSGID or REPLY kludge's value, "ADDRESS SERIAL", split at its last blank; false
// when either is missing.
bool splitMessageId(std::string_view value, std::string_view* address, std::string_view* serial);

template <typename Visit>
bool visitStartKludges(const uint8_t* text, Visit visit) {
  std::string_view rest(reinterpret_cast<const char*>(text));
  while (!rest.empty()) {
    const size_t end = rest.find(static_cast<char>(LINE_END));
    std::string_view line = rest.substr(0, end);
    // The last line goes without the padding of its block, which textLines leaves out.
    if (end == std::string_view::npos) line = line.substr(0, line.find_last_not_of(' ') + 1);
    Kludge kludge;
    if (line.empty() || !readKludge(line, KLUDGE_AT_START, &kludge)) return end != std::string_view::npos;
    visit(kludge);
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
  return false;
}
