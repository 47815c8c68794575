// The import's reading of a record, which the search of a packet shares.
#include "packet/storedrecord.h"

#include "qwk/headerfields.h"

// Copies the header and cleans up its numbers first, so that a record too long to hold still gets
// a usable header, and then adds and, if need be, converts the text.
bool readStoredRecord(RecordReader& reader, const HeadersDat& headers, std::string& record) {
  record.assign(reinterpret_cast<const char*>(reader.header()), BLOCK_SIZE);
  normaliseNumbers(reinterpret_cast<uint8_t*>(record.data()));
  if (!heldWhole(reader)) return true;
  record.resize(static_cast<size_t>(reader.length()));
  const size_t text = record.size() - BLOCK_SIZE;
  // A short read fails the whole record.
  if (reader.readText(reinterpret_cast<uint8_t*>(record.data()) + BLOCK_SIZE, text) != text) return false;
  if (isUtf8Message(headers.markAt(reader.offset()), std::string_view(record).substr(BLOCK_SIZE))) {
    convertUtf8Record(record);
  }
  return true;
}
