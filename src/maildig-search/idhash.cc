// SipHash-2-4, and the process's key for it.
#include "idhash.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>

namespace {

uint64_t rotate(uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1, v1 = rotate(v1, 13), v1 ^= v0, v0 = rotate(v0, 32);
    v2 += v3, v3 = rotate(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotate(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotate(v1, 17), v1 ^= v2, v2 = rotate(v2, 32);
  }
  void compress(uint64_t word) {
    v3 ^= word;
    round();
    round();
    v0 ^= word;
  }
};

SipKey randomKey() {
  SipKey key{};
  // Where the kernel gives no random bytes, a key of the time and the process: ids are then easier to
  // make collide, never linked wrongly, as the index compares every pair whose hashes are equal.
  if (getrandom(&key, sizeof key, 0) != static_cast<ssize_t>(sizeof key))
    key = {static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
           static_cast<uint64_t>(getpid())};
  return key;
}

}  // namespace

uint64_t sipHash24(const SipKey& key, std::string_view bytes) {
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
             key.k1 ^ 0x7465646279746573ull};
  // Eight bytes a word, little-endian; the last word holds the bytes left and, in its top byte, the
  // length.
  const size_t whole = bytes.size() / 8 * 8;
  for (size_t at = 0; at < whole; at += 8) {
    uint64_t word = 0;
    for (int i = 7; i >= 0; i--) word = word << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    s.compress(word);
  }
  uint64_t last = static_cast<uint64_t>(bytes.size()) << 56;
  for (size_t i = whole; i < bytes.size(); i++)
    last |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * (i - whole));
  s.compress(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 4; i++) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t keyedIdHash(std::string_view id) {
  static const SipKey key = randomKey();
  return sipHash24(key, id);
}
