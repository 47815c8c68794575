// The records of a conference file read in order by the program's rule (qwk/recordrule.h), for the
// readers that go through a whole file: the import's keys of the messages present, the index of threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qwk/layout.h"

class ConferenceReader {
 public:
  // Reads the first `size` bytes of fd (a file's length, as the caller found it) from byte 0. With
  // textBlocks (at most the 127 a text holds), each record comes with the start of its text (text()).
  ConferenceReader(int fd, uint64_t size, int32_t textBlocks = 0);
  ~ConferenceReader();
  ConferenceReader(const ConferenceReader&) = delete;
  ConferenceReader& operator=(const ConferenceReader&) = delete;

  // Moves to the next record. False at the end: fewer bytes than a header left, or a read that failed
  // (error() then holds its errno).
  bool next();
  int error() const { return error_; }

  // The current record's header block, valid until the next call.
  const uint8_t* header() const { return header_; }
  uint64_t offset() const { return offset_; }
  // The current record's first text blocks, textSize() bytes after its header and valid as long: as
  // many of the constructor's textBlocks as its block count gives, fewer where the file ends first.
  const uint8_t* text() const { return header_ + BLOCK_SIZE; }
  size_t textSize() const { return textSize_; }
  // Where the record ends by its block count: past the size when the file cuts it short.
  uint64_t end() const { return end_; }
  // The bytes after the end of the last record (less than a header) once next() has returned false
  // without an error, 0 when the last record ends exactly at the size; a record that the size cuts short
  // is the last one, and leaves none.
  uint64_t tail() const;

 private:
  bool fill(uint64_t at);

  int fd_;
  uint64_t size_;
  int32_t textBlocks_;
  uint8_t* buffer_;
  uint64_t bufferStart_ = 0;  // the file offset of buffer_[0]
  size_t bufferLength_ = 0;
  const uint8_t* header_ = nullptr;
  uint64_t offset_ = 0, end_ = 0;
  size_t textSize_ = 0;
  bool started_ = false;
  int error_ = 0;
};
