// The process's key and the hash of an id under it, both libsodium's.
#include "idhash.h"

#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

struct IdKey {
  unsigned char bytes[crypto_shorthash_KEYBYTES];
  IdKey() {
    // Where the library finds no source of random bytes, a key of the time and the process: ids are
    // then easier to make share a hash, never linked wrongly, as the index compares every pair whose
    // hashes are equal.
    if (sodium_init() >= 0) {
      randombytes_buf(bytes, sizeof bytes);
      return;
    }
    const uint64_t weak[2] = {static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                              static_cast<uint64_t>(getpid())};
    static_assert(sizeof weak == sizeof bytes);
    std::memcpy(bytes, weak, sizeof bytes);
  }
};

}  // namespace

uint64_t keyedIdHash(std::string_view id) {
  static const IdKey key;
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(id.data()), id.size(), key.bytes);
  uint64_t hash;
  std::memcpy(&hash, out, sizeof hash);
  return hash;
}
