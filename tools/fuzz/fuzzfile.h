// What the fuzz targets share: the fuzz input as a file for the readers that open a fixed name or read
// a descriptor, and the split of an input into a search expression and the bytes after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ScanState;

// Enters a private temporary directory under $TMPDIR (else /tmp), made at the first call and removed
// at exit, so that the readers of fixed names find the fuzz input there and nothing else; leaving it
// returns to the directory the target started in, where libFuzzer reads and writes its inputs by
// relative names.
void enterFuzzDirectory();
void leaveFuzzDirectory();

// Writes the bytes as the named file of the current directory, replacing it.
void writeFuzzFile(const char* name, const uint8_t* data, size_t size);

// A file in memory holding the bytes; the caller closes it.
int memoryFile(const uint8_t* data, size_t size);

// An input read as an expression, the bytes before its first NUL (at most 63, the search field's
// width), and the bytes after that NUL, or after the 63rd byte when there is none in the first 64.
struct SplitInput {
  std::string expression;
  const uint8_t* rest;
  size_t restSize;
};
SplitInput splitFuzzInput(const uint8_t* data, size_t size);

// Sets the state's chunk size by a selector byte: 0 for the largest chunk, otherwise sizes from the
// smallest up, in steps that are no multiple of the block size, so that records meet the chunk's end
// at every offset within small inputs; and its windows: the largest for 0, else reads for every fourth
// selector and windows a few pages larger than the chunk for the others, which stay mapped whatever the
// pages for every other group of four selectors.
void chooseScanBuffer(ScanState& state, uint8_t selector);

// Ends the process with a message when a property of the program does not hold: libFuzzer then keeps
// the input that broke it.
#define FUZZ_CHECK(condition)                                                         \
  do {                                                                                \
    if (!(condition)) fuzzFailure(__FILE__, __LINE__, #condition);                    \
  } while (0)
[[noreturn]] void fuzzFailure(const char* file, int line, const char* condition);
