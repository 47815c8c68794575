// A stream of bytes read in order, as archive members and files are read during an import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `n` bytes into `out`: the number read, 0 at the end, -1 on a failure that problem()
  // then names.
  virtual ptrdiff_t read(uint8_t* out, size_t n) = 0;
  virtual std::string problem() const = 0;
};

// The bytes of an open file from its current position; the descriptor stays the caller's.
class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ptrdiff_t read(uint8_t* out, size_t n) override;
  std::string problem() const override { return problem_; }

 private:
  int fd_;
  std::string problem_;  // the text of errno
};
