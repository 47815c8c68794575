// Fuzzes the expression evaluator of the scan: an expression and a few message texts from the input,
// written as records whose header fields repeat the expression, so that terms also stand in headers
// (where they must not be found). Every record's outcome must equal the plain reading of the rules,
// exact or, with case ignored, on the expression and texts with their letters folded.
//
// Input: a byte whose bit 7 ignores case and whose other bits choose the chunk and window
// (chooseScanBuffer), the expression, a NUL, then the texts, separated by 0xFF bytes.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/testsupport/casefolded.h"
#include "fuzzfile.h"
#include "plainrules.h"
#include "qwk/layout.h"
#include "qwk/testsupport/testrecords.h"
#include "search/engine.h"

namespace {

constexpr size_t MOST_TEXT = 127 * BLOCK_SIZE;

// A record of the text (whole blocks already) whose addressee, sender and subject are the expression
// over and over.
std::string record(const std::string& expression, const std::string& text) {
  constexpr size_t NAMES = HEADER_TO.width + HEADER_FROM.width + HEADER_SUBJECT.width;
  std::string names;
  while (!expression.empty() && names.size() < NAMES) names += expression;
  names.resize(NAMES, ' ');
  TestMessage m;
  m.text = text;
  m.to = names.substr(0, HEADER_TO.width);
  m.from = names.substr(HEADER_TO.width, HEADER_FROM.width);
  m.subject = names.substr(HEADER_TO.width + HEADER_FROM.width);
  return testRecord(m);
}

bool collect(void* context, const ScanMatch& match) {
  static_cast<std::vector<int64_t>*>(context)->push_back(match.offset);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool ignoreCase = (data[0] & 0x80) != 0;
  chooseScanBuffer(data[0] & 0x7F);
  const SplitInput input = splitFuzzInput(data + 1, size - 1);
  const std::string rule = ignoreCase ? caseFolded(input.expression) : input.expression;
  std::string file;
  std::vector<int64_t> expected;
  // Each 0xFF ends a text; the bytes after the last one are a text as well.
  for (size_t at = 0; input.restSize > 0 && at <= input.restSize;) {
    const void* separator = memchr(input.rest + at, 0xFF, input.restSize - at);
    const size_t stop = separator != nullptr ? static_cast<const uint8_t*>(separator) - input.rest : input.restSize;
    std::string text(reinterpret_cast<const char*>(input.rest + at), std::min(stop - at, MOST_TEXT));
    const size_t blocks = (text.size() + BLOCK_SIZE - 1) / BLOCK_SIZE;
    text.resize(blocks * BLOCK_SIZE, ' ');
    if (plainMatch(rule, ignoreCase ? caseFolded(text) : text)) expected.push_back(static_cast<int64_t>(file.size()));
    file += record(input.expression, text);
    at = stop + 1;
  }

  const int fd = memoryFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  Expression expression;
  prepareExpression(input.expression.c_str(), &expression, TermRules{ignoreCase});
  std::vector<int64_t> found;
  scanMessageFile(fd, expression, collect, nullptr, &found);
  close(fd);
  FUZZ_CHECK(found == expected);
  return 0;
}
