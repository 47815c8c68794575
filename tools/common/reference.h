// A plain, slow reading of the search rules, written apart from the program's own code so that each
// can check the other: the record rules of a message file scan and the search expression.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int64_t REFERENCE_MAX_MATCHES = 10000;

// The block count of a header (bytes 116-121): blanks and tabs skipped, an optional sign, the digits
// up to the first other byte; no digits gives 0.
int64_t referenceBlockCount(const char* header);

// Whether the expression (trailing blanks already trimmed) holds for a text that ends at its first NUL.
bool referenceMatch(std::string_view expression, std::string_view text);

enum class ReferenceStatus { MATCHES, NO_FILE, PAREN_MISMATCH };

struct ReferenceResult {
  ReferenceStatus status = ReferenceStatus::MATCHES;
  int64_t matches = 0;  // at most REFERENCE_MAX_MATCHES: the scan stops at that match
};

// Scans the message file at path for the search field's text (trailing blanks are trimmed here).
ReferenceResult referenceScan(const std::string& path, std::string_view searchField);
