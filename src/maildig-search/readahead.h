// A member of a packet read ahead on a thread of its own, so that undoing its compression runs beside
// the search of what was read before. The thread and its blocks are made once and kept from member to
// member.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packet/bytesource.h"

class ReadAheadThread {
 public:
  ReadAheadThread();
  ~ReadAheadThread();
  ReadAheadThread(const ReadAheadThread&) = delete;
  ReadAheadThread& operator=(const ReadAheadThread&) = delete;

 private:
  friend class ReadAhead;
  struct Block {
    std::vector<uint8_t> bytes;
    size_t length = 0;  // bytes read into it
  };

  void run();
  // Reads `inner` to its end, block by block, a few blocks ahead of the reader.
  void fill(ByteSource& inner);
  void start(ByteSource& inner);
  ptrdiff_t read(uint8_t* out, size_t n);
  // Ends the reading of the member, wherever it is: the inner source is the caller's again.
  void finish();

  std::vector<Block> blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  ByteSource* inner_ = nullptr;  // the member to read; nullptr while there is none
  size_t filled_ = 0;            // blocks filled, of this member
  size_t taken_ = 0;             // blocks read to their end
  size_t at_ = 0;                // in the block being read
  bool reading_ = false;         // the thread reads the member
  bool ended_ = false;           // the thread read the member to its end, or failed
  bool failed_ = false;          // with problem_
  bool stop_ = false;            // the member's reader is gone
  bool quit_ = false;            // the thread ends
  std::string problem_;
  std::thread thread_;
};

// Reads `inner` to its end on the thread, in a few blocks ahead of the reader: a block's room is taken
// again once the reader has read all of it. The inner source is read on the thread alone, and is the
// caller's again once this object is gone; it may stop reading before its end when the reader stops.
class ReadAhead final : public ByteSource {
 public:
  ReadAhead(ReadAheadThread& thread, ByteSource& inner) : thread_(thread) { thread_.start(inner); }
  ~ReadAhead() override { thread_.finish(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  ptrdiff_t read(uint8_t* out, size_t n) override { return thread_.read(out, n); }
  std::string problem() const override { return thread_.problem_; }

 private:
  ReadAheadThread& thread_;
};
