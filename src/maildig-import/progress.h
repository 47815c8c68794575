// A progress bar on standard error for the long steps of a large import.
#pragma once

#include <cstdint>
#include <string>

// Work of less than this many bytes ends too soon for a bar to help.
constexpr uint64_t LARGE_WORK = 4 << 20;

// Draws "label [#####.....]  50%" on one line of standard error, redrawn as the percentage changes and
// erased when the work ends. Nothing is drawn when standard error is not a terminal or the work is
// smaller than LARGE_WORK.
class Progress {
 public:
  Progress(std::string label, uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void advance(uint64_t bytes);

 private:
  void draw();

  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  int shown_ = -1;  // the percentage on the screen, -1 before the first drawing
  bool enabled_;
};
