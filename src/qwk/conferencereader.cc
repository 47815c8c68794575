// A buffered walk along the block counts: sequential reads of a window, records found in it where they
// start, the window moved on to the next header when a record reaches past it.
#include "qwk/conferencereader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "qwk/recordrule.h"

namespace {

constexpr size_t WINDOW = 1 << 16;

}  // namespace

ConferenceReader::ConferenceReader(int fd, uint64_t size, int32_t textBlocks)
    : fd_(fd), size_(size), textBlocks_(std::clamp(textBlocks, 0, MAX_TEXT_BLOCKS)), buffer_(new uint8_t[WINDOW]) {}

ConferenceReader::~ConferenceReader() { delete[] buffer_; }

bool ConferenceReader::fill(uint64_t at) {
  bufferStart_ = at;
  bufferLength_ = 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(WINDOW, size_ - at));
  while (bufferLength_ < want) {
    const ssize_t n = pread(fd_, buffer_ + bufferLength_, want - bufferLength_, static_cast<off_t>(at + bufferLength_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (n == 0) break;  // shortened since its size was taken: it ends here now
    bufferLength_ += static_cast<size_t>(n);
  }
  return true;
}

bool ConferenceReader::next() {
  if (error_ != 0) return false;
  const uint64_t at = started_ ? end_ : 0;
  started_ = true;
  if (at > size_ || size_ - at < BLOCK_SIZE) {
    end_ = std::max(at, end_);
    return false;
  }
  // The header and the text blocks wanted with it, as far as the size goes.
  const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(1 + textBlocks_) * BLOCK_SIZE, size_ - at);
  if (at < bufferStart_ || at + wanted > bufferStart_ + bufferLength_) {
    if (!fill(at)) return false;
    if (bufferLength_ < BLOCK_SIZE) {
      size_ = at + bufferLength_;
      return false;
    }
  }
  header_ = buffer_ + (at - bufferStart_);
  offset_ = at;
  end_ = at + static_cast<uint64_t>(recordBlocks(header_)) * BLOCK_SIZE;
  const size_t held = (bufferStart_ + bufferLength_ - at - BLOCK_SIZE) / BLOCK_SIZE;
  textSize_ = std::min<size_t>({held, static_cast<size_t>(textBlocks_),
                                static_cast<size_t>(recordLayout(header_).textBlocks)}) * BLOCK_SIZE;
  return true;
}

uint64_t ConferenceReader::tail() const { return end_ >= size_ ? 0 : size_ - end_; }
