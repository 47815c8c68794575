// The reader of a file of records.
#include "packet/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t READ_BUFFER = 1 << 16;

// The length byte keeps neighbouring fields apart: "AB" and "C" give 2 A B 1 C, while "A" and "BC"
// give 1 A 2 B C.
void appendField(std::string& key, const uint8_t* header, HeaderField field, bool trimFront) {
  const std::string_view value =
      trimFront ? unpaddedField(header, field, FieldPadding::BLANKS_AND_NULS) : headerField(header, field);
  key.push_back(static_cast<char>(value.size()));
  key.append(value);
}

}  // namespace

// A length of 0 counts as padding.
bool isPadding(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (bytes[i] != ' ' && bytes[i] != 0 && bytes[i] != 0x1A) return false;
  }
  return true;
}

// The key holds raw length bytes, so it is for comparing, not for display.
std::string messageKey(const uint8_t* header) {
  std::string key;
  appendField(key, header, HEADER_NUMBER, true);
  appendField(key, header, HEADER_DATE, false);
  appendField(key, header, HEADER_TIME, false);
  appendField(key, header, HEADER_FROM, false);
  appendField(key, header, HEADER_TO, false);
  appendField(key, header, HEADER_SUBJECT, false);
  return key;
}

// The source is held by reference and must outlive the reader.
RecordReader::RecordReader(ByteSource& source, uint64_t size, bool withBanner,
                           std::function<void(const Damage&)> damage)
    : source_(source), size_(size), withBanner_(withBanner), damage_(std::move(damage)), buffer_(READ_BUFFER) {}

// Delivers all n bytes or fails for good. With a null `out` the bytes are passed over, but still
// read, as the source is only ever read forwards.
bool RecordReader::take(uint8_t* out, size_t n) {
  while (n > 0) {
    if (begin_ == end_) {
      // Never past the size: what follows it is not part of the data.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), size_ - at_));
      const ptrdiff_t got = want == 0 ? 0 : source_.read(buffer_.data(), want);
      // Zero means that the source ended early or that more was asked for than size_ allows; the
      // text gives at_, the bytes taken until then. Below zero the source has its own words.
      if (got <= 0) {
        failed_ = true;
        char text[96];
        snprintf(text, sizeof text, "it ends after %llu of its %llu bytes", static_cast<unsigned long long>(at_),
                 static_cast<unsigned long long>(size_));
        problem_ = got < 0 ? source_.problem() : text;
        return false;
      }
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
    const size_t part = std::min(n, end_ - begin_);
    if (out != nullptr) {
      memcpy(out, buffer_.data() + begin_, part);
      out += part;
    }
    begin_ += part;
    at_ += part;
    n -= part;
  }
  return true;
}

void RecordReader::openDamage(DamageKind kind, uint64_t at) {
  open_ = {kind, at, 0};
  damageOpen_ = true;
}

void RecordReader::closeDamage(uint64_t end) {
  if (!damageOpen_) return;
  damageOpen_ = false;
  // The length is known only now, when the next header or the end of the file is found.
  open_.length = end - open_.offset;
  damage_(open_);
}

size_t RecordReader::readText(uint8_t* out, size_t max) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(max, textLeft_));
  if (n == 0 || failed_ || !take(out, n)) return 0;
  textLeft_ -= n;
  return n;
}

bool RecordReader::next() {
  if (failed_ || finished_) return false;
  // Text the caller left unread is passed over, so that at_ stands at the next block.
  while (textLeft_ > 0) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(textLeft_, buffer_.size()));
    if (!take(nullptr, part)) return false;
    textLeft_ -= part;
  }
  // A first block that is a header is read once, for the banner test, and then taken as a record.
  bool pending = false;
  if (!started_) {
    started_ = true;
    if (withBanner_ && size_ >= BLOCK_SIZE) {
      if (!take(block_, BLOCK_SIZE)) return false;
      // When block 0 is no header it is the banner, and is dropped without being reported as
      // damage.
      pending = isMessageHeader(block_);
    }
  }
  // `pending` is needed for a file of a single block: that block is already taken, so nothing is
  // left by size.
  while (pending || size_ - at_ >= BLOCK_SIZE) {
    const uint64_t start = pending ? 0 : at_;
    if (!pending && !take(block_, BLOCK_SIZE)) return false;
    pending = false;
    if (isMessageHeader(block_)) {
      closeDamage(start);
      // The count includes the header, so 3 means 384 bytes, of which 256 are text.
      const uint64_t length = uint64_t{paddedBlockCount(block_)} * BLOCK_SIZE;
      // With 256 bytes left, a count of 3 cannot be true. Only the header block is given up, and
      // the search goes on in the block right after it.
      if (length > size_ - start) {
        openDamage(DamageKind::RUNS_PAST_END, start);
        continue;
      }
      offset_ = start;
      length_ = length;
      textLeft_ = length - BLOCK_SIZE;
      return true;
    }
    // While damage is open, further bad or blank blocks join it, so one stretch is reported once.
    if (!damageOpen_ && !isPadding(block_, BLOCK_SIZE)) openDamage(DamageKind::NOT_A_RECORD, start);
  }
  finished_ = true;
  if (damageOpen_) {
    // Open damage runs to the very end and takes in any odd bytes there, so they are not reported
    // twice.
    closeDamage(size_);
  } else if (at_ < size_) {
    const uint64_t start = at_;
    const size_t rest = static_cast<size_t>(size_ - at_);
    // Fewer than BLOCK_SIZE bytes are left, so they fit in block_, whose last header is
    // overwritten.
    if (!take(block_, rest)) return false;
    if (!isPadding(block_, rest)) damage_({DamageKind::TRAILING_BYTES, start, rest});
  }
  return false;
}
