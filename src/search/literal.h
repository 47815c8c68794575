// Finding a term's bytes in a text: the one literal search of the scan.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns the first occurrence of needle[0, needleLength) in haystack[0, length), or nullptr.
// needleLength is at least 1.
const uint8_t* findLiteral(const uint8_t* needle, size_t needleLength, const uint8_t* haystack, size_t length);
