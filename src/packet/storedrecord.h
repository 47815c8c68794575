// A record of MESSAGES.DAT as an import stores it in its conference's file, so that the import and a
// search of the packet where it lies read the same message.
#pragma once

#include <cstdint>
#include <string>

#include "packet/charset.h"
#include "packet/messages.h"

// Records up to this size are read whole, so that a UTF-8 one can be converted; a longer one is copied
// as it stands, a piece at a time.
constexpr uint64_t HELD_RECORD = uint64_t{1} << 20;

// Whether the reader's current record is read whole by readStoredRecord.
inline bool heldWhole(const RecordReader& reader) { return reader.length() <= HELD_RECORD; }

// The reader's current record as the import stores it, into `record`: the header with its numbers
// normalised and, when it is held whole, its text blocks, those of a UTF-8 message (by the mark of
// `headers` or by its text) converted to code page 437. A record that is not held whole gets its header
// alone, and the caller reads its text from the reader as it stands. False when the read fails: the
// reader then says why.
bool readStoredRecord(RecordReader& reader, const HeadersDat& headers, std::string& record);
