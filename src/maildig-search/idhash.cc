// The process's key and the hash of an id under it, both libsodium's.
#include "idhash.h"

#include <sodium.h>

#include <cstring>

namespace {

struct IdKey {
  unsigned char bytes[crypto_shorthash_KEYBYTES];
  IdKey() {
    // sodium_init fails only where it cannot set itself up at all; randombytes_buf takes the kernel's
    // random bytes whatever it answered. A key an attacker knew would only let ids share hashes, never
    // link them wrongly: the index compares every pair whose hashes are equal.
    [[maybe_unused]] const int ready = sodium_init();
    randombytes_buf(bytes, sizeof bytes);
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
