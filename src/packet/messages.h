// The QWK message record as packets and conference files carry it: the header fields an import needs,
// and the reader that finds the records of a file as it streams past, telling headers from banners and
// damaged blocks by their structure (isMessageHeader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "packet/bytesource.h"
#include "qwk/headerfields.h"

// Bytes that only fill space: blanks, NULs and end-of-file marks, as DOS tools leave them.
bool isPadding(const uint8_t* bytes, size_t length);

// What makes two records the same message: number, date, time, sender, addressee and subject. Blanks
// or NULs around the number and trailing blanks or NULs of the names do not count.
std::string messageKey(const uint8_t* header);

// Parts of a file that hold no whole record.
enum class DamageKind {
  RUNS_PAST_END,   // a header whose block count reaches past the end of the file
  NOT_A_RECORD,    // blocks that are neither a header nor blank padding, between records
  TRAILING_BYTES,  // the file ends with less than a block, not all padding
};

struct Damage {
  DamageKind kind;
  uint64_t offset;  // of the first byte concerned
  uint64_t length;  // bytes concerned: up to the next header, or the end of the file
};

// Reads the records of a MESSAGES.DAT (withBanner: block 0 is skipped when it is not a header) or of a
// conference file (no banner) of `size` bytes from `source`, one at a time and in order, holding no
// more than a buffer of it. After a damaged part the reader goes on at the next block that is a header,
// so that the records after it are still found; blocks of blanks, NULs or 0x1A bytes between records
// are skipped. Each damaged part is handed to `damage` once its end is known.
class RecordReader {
 public:
  RecordReader(ByteSource& source, uint64_t size, bool withBanner, std::function<void(const Damage&)> damage);

  // Moves to the next record, passing over what is left of the current one. False at the end of the
  // data, and when it cannot be read (failed() then holds, and problem() says why).
  bool next();
  bool failed() const { return failed_; }
  const std::string& problem() const { return problem_; }

  // The current record: its header block, where it starts and its length, header included.
  const uint8_t* header() const { return block_; }
  uint64_t offset() const { return offset_; }
  uint64_t length() const { return length_; }
  // Bytes of the data read or passed over so far.
  uint64_t position() const { return at_; }

  // Reads up to `max` bytes of the current record's text blocks; 0 once all of them have been read.
  // Returns 0 on a failure too, with failed() set.
  size_t readText(uint8_t* out, size_t max);

 private:
  bool take(uint8_t* out, size_t n);
  void openDamage(DamageKind kind, uint64_t at);
  void closeDamage(uint64_t end);

  ByteSource& source_;
  uint64_t size_;
  bool withBanner_;
  std::function<void(const Damage&)> damage_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;  // the unread bytes of buffer_
  uint64_t at_ = 0;             // bytes of the data taken so far
  uint8_t block_[BLOCK_SIZE] = {};
  uint64_t offset_ = 0, length_ = 0, textLeft_ = 0;
  bool started_ = false, finished_ = false, failed_ = false;
  bool damageOpen_ = false;
  Damage open_{};
  std::string problem_;
};
