// The progress bar: carriage return and a redrawn line, then blanks over it at the end.
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

constexpr int BAR_WIDTH = 40;

void writeError(const std::string& text) {
  // Best effort: a bar that cannot be drawn changes nothing about the import.
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

}  // namespace

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(total >= LARGE_WORK && isatty(STDERR_FILENO) == 1) {
  if (enabled_) draw();
}

Progress::~Progress() {
  if (shown_ >= 0) writeError("\r\x1b[K");
}

void Progress::advance(uint64_t bytes) {
  done_ += bytes;
  if (enabled_) draw();
}

void Progress::draw() {
  const int percent = static_cast<int>(done_ >= total_ ? 100 : done_ * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  const int filled = percent * BAR_WIDTH / 100;
  char line[64];
  snprintf(line, sizeof line, "] %3d%%", percent);
  writeError("\r" + label_ + " [" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.') + line);
}
