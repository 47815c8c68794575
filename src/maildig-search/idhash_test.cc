// SipHash-2-4 against the reference vectors of its authors: the key 00..0f, the message 00..n-1.
#include "idhash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IdHash, TheReferenceVectors) {
  const SipKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  const struct {
    size_t length;
    uint64_t hash;
  } cases[] = {
      {0, 0x726fdb47dd0e0e31ull},  // the length word alone
      {1, 0x74f839c593dc67fdull},
      {8, 0x93f5f5799a932462ull},  // one whole word
      {15, 0xa129ca6149be45e5ull},
  };
  std::string message;
  for (int i = 0; i < 16; i++) message += static_cast<char>(i);
  for (const auto& c : cases)
    EXPECT_EQ(sipHash24(key, std::string_view(message).substr(0, c.length)), c.hash) << c.length;
}

}  // namespace
