// Fuzzes the screen file loader: any bytes as maildig.scr. Rows 0-23 must show the file's cells after
// its 7-byte header, 0xFF for every byte past its end, and row 24 must keep what it showed.
#include "fuzzfile.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "screen/screenfile.h"
#include "screen/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enterFuzzDirectory();
  writeFuzzFile("maildig.scr", data, size);
  headlessReset();
  FUZZ_CHECK(loadScreenFile() == STATUS_NONE);
  auto byteAt = [&](size_t offset) { return offset < size ? data[offset] : uint8_t{0xFF}; };
  for (int16_t row = 0; row < 24; row++) {
    for (int16_t column = 0; column < SCREEN_COLUMNS; column++) {
      const size_t cell = 7 + 160 * static_cast<size_t>(row) + 2 * static_cast<size_t>(column);
      FUZZ_CHECK(cellChar(row, column) == byteAt(cell));
      FUZZ_CHECK(cellAttr(row, column) == byteAt(cell + 1));
    }
  }
  for (int16_t column = 0; column < SCREEN_COLUMNS; column++)
    FUZZ_CHECK(cellChar(24, column) == ' ' && cellAttr(24, column) == 0x07);
  leaveFuzzDirectory();
  return 0;
}
