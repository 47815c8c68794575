// Comparing names without regard to ASCII letter case, as the kludge, charset and board names of
// packets are compared. (Names of the message base in code page 437 fold by base/cp437.h instead.)
#pragma once

#include <strings.h>

#include <string_view>

inline bool sameAsciiCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

inline bool startsAsciiCaseless(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}
