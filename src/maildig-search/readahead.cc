// The blocks between the reading thread and the reader.
#include "readahead.h"

#include <algorithm>
#include <cstring>

namespace {

// At most four blocks of 256 KiB, 1 MiB in all, wait for the reader.
constexpr size_t BLOCKS = 4;
constexpr size_t BLOCK_BYTES = 256 << 10;

}  // namespace

ReadAheadThread::ReadAheadThread() : blocks_(BLOCKS) {
  for (Block& b : blocks_) b.bytes.resize(BLOCK_BYTES);
  thread_ = std::thread(&ReadAheadThread::run, this);
}

ReadAheadThread::~ReadAheadThread() {
  {
    // The thread sees quit_ only between members, so finish() must have ended any reading before
    // this, or the join could wait forever.
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAheadThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || inner_ != nullptr; });
    if (quit_) return;
    ByteSource& inner = *inner_;
    // fill() takes the mutex itself.
    lock.unlock();
    fill(inner);
    lock.lock();
    reading_ = false;
    // Left set, it would start the same member over.
    inner_ = nullptr;
    changed_.notify_all();
  }
}

void ReadAheadThread::fill(ByteSource& inner) {
  for (;;) {
    size_t index;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // With 6 filled and 2 taken all four blocks are full; a third taken frees block 6 % 4 = 2,
      // the next to fill.
      changed_.wait(lock, [&] { return stop_ || filled_ - taken_ < blocks_.size(); });
      if (stop_) return;
      index = filled_ % blocks_.size();
    }
    // The block is the thread's until it is counted as filled.
    Block& block = blocks_[index];
    block.length = 0;
    ptrdiff_t got = 1;
    while (block.length < block.bytes.size() &&
           (got = inner.read(block.bytes.data() + block.length, block.bytes.size() - block.length)) > 0) {
      block.length += static_cast<size_t>(got);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Bytes read before an end or a failure still count as a block, so the reader gets them
      // first.
      if (block.length > 0) filled_++;
      if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        if (failed_) problem_ = inner.problem();
      }
    }
    changed_.notify_all();
    if (got <= 0) return;
  }
}

void ReadAheadThread::start(ByteSource& inner) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_ = &inner;
    reading_ = true;
    filled_ = taken_ = at_ = 0;
    ended_ = failed_ = stop_ = false;
    problem_.clear();
  }
  changed_.notify_all();
}

void ReadAheadThread::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_ = true;
  changed_.notify_all();
  // stop_ is checked only between blocks, so this waits until the block under way is full or its
  // source ends.
  changed_.wait(lock, [&] { return !reading_; });
}

ptrdiff_t ReadAheadThread::read(uint8_t* out, size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return taken_ < filled_ || ended_; });
  // ended_ stays set, so further calls give the same answer.
  if (taken_ == filled_) return failed_ ? -1 : 0;
  const Block& block = blocks_[taken_ % blocks_.size()];
  lock.unlock();
  // The block is the reader's until it is counted as taken.
  const size_t part = std::min(n, block.length - at_);
  memcpy(out, block.bytes.data() + at_, part);
  at_ += part;
  if (at_ == block.length) {
    at_ = 0;
    lock.lock();
    taken_++;
    lock.unlock();
    changed_.notify_all();
  }
  return static_cast<ptrdiff_t>(part);
}
