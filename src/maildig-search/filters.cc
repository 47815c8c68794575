// Testing a header block against the filters of the command line.
#include "filters.h"

#include "base/cp437.h"
#include "dates.h"
#include "matchrecord.h"
#include "options.h"
#include "qwk/headerfields.h"

namespace {

// Folds byte by byte, so the length stays the same. The cast to uint8_t keeps bytes above 0x7F
// from becoming negative where char is signed.
std::string folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(foldCp437(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace

// The needles are folded once here because containsFolded folds only the haystack; an unfolded
// needle could miss its match.
HeaderFilter headerFilterOf(const Options& options) {
  return {folded(options.from), folded(options.to), folded(options.subject), options.since, options.until};
}

// An empty needle matches at position 0, even in an empty haystack, which is how a filter that was
// not given passes each header.
bool containsFolded(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (size_t at = 0; at + needle.size() <= haystack.size(); at++) {
    size_t i = 0;
    while (i < needle.size() && foldCp437(static_cast<uint8_t>(haystack[at + i])) == static_cast<uint8_t>(needle[i])) i++;
    if (i == needle.size()) return true;
  }
  return false;
}

FilterResult filterHeader(const HeaderFilter& filter, const uint8_t* header) {
  if (!containsFolded(headerField(header, HEADER_FROM), filter.from)) return FILTER_FAIL;
  if (!containsFolded(headerField(header, HEADER_TO), filter.to)) return FILTER_FAIL;
  if (!containsFolded(headerField(header, HEADER_SUBJECT), filter.subject)) return FILTER_FAIL;
  // Without a bound the date is not parsed, so FILTER_UNDATED cannot result.
  if (filter.since == 0 && filter.until == 0) return FILTER_PASS;
  const int32_t day = parseHeaderDate(header + HEADER_DATE.offset);
  if (day == 0) return FILTER_UNDATED;
  if (filter.since != 0 && day < filter.since) return FILTER_FAIL;
  if (filter.until != 0 && day > filter.until) return FILTER_FAIL;
  return FILTER_PASS;
}
