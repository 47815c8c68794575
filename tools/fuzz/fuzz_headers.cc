// Fuzzes the reader of HEADERS.DAT: a piece-size byte, then any bytes as the file. Fed in pieces of
// that size it must mark every offset as it does when fed the file whole, mark no offset where a
// message cannot start, and give only the marks there are.
//
// The offsets looked at: every run of hexadecimal digits in the input read as a number, its block and
// the block after it, and the first blocks of MESSAGES.DAT.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzzfile.h"
#include "packet/charset.h"
#include "qwk/layout.h"

namespace {

constexpr uint64_t FIRST_BLOCKS = 64;

std::vector<uint64_t> offsetsNamed(std::string_view file) {
  std::vector<uint64_t> offsets;
  for (uint64_t b = 0; b < FIRST_BLOCKS; b++) offsets.push_back(b * BLOCK_SIZE);
  const auto isHex = [&file](size_t at) { return at < file.size() && isxdigit(static_cast<unsigned char>(file[at])); };
  for (size_t at = 0; at < file.size(); at++) {
    if (!isHex(at)) continue;
    size_t end = at;
    while (isHex(end)) end++;
    // The last 16 digits of a longer run, which fit.
    uint64_t value = 0;
    std::from_chars(file.data() + std::max(at, end - std::min<size_t>(end, 16)), file.data() + end, value, 16);
    const uint64_t block = value / BLOCK_SIZE * BLOCK_SIZE;
    offsets.insert(offsets.end(), {value, block, block + BLOCK_SIZE});
    at = end;
  }
  return offsets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

  HeadersDat whole, pieces;
  whole.feed(file);
  whole.finish();
  for (size_t at = 0; at < file.size(); at += piece) pieces.feed(file.substr(at, piece));
  pieces.finish();

  for (uint64_t offset : offsetsNamed(file)) {
    const CharsetMark mark = whole.markAt(offset);
    FUZZ_CHECK(mark == CharsetMark::NONE || mark == CharsetMark::UTF8 || mark == CharsetMark::OTHER);
    FUZZ_CHECK(pieces.markAt(offset) == mark);
    if (offset % BLOCK_SIZE != 0) FUZZ_CHECK(mark == CharsetMark::NONE);
  }
  return 0;
}
