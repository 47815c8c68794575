// The literal search.
#include "search/literal.h"

#include <cstring>

const uint8_t* findLiteral(const uint8_t* needle, size_t needleLength, const uint8_t* haystack, size_t length) {
  return static_cast<const uint8_t*>(memmem(haystack, length, needle, needleLength));
}
