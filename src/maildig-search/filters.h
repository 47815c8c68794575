// The header filters: sender, addressee and subject as substrings without regard to letter case, and
// the days between --since and --until, both included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Options;

struct HeaderFilter {
  std::string from, to, subject;  // folded code page 437; empty matches every field
  int32_t since, until;           // YYYYMMDD, 0 for no bound
};

HeaderFilter headerFilterOf(const Options& options);

// True when the needle, already folded (foldCp437), occurs in the haystack without regard to case.
bool containsFolded(std::string_view haystack, std::string_view foldedNeedle);

enum FilterResult : uint8_t {
  FILTER_PASS,
  FILTER_FAIL,
  FILTER_UNDATED,  // a date bound was given and the header's date does not parse: it fails
};

FilterResult filterHeader(const HeaderFilter& filter, const uint8_t* header);
