// The keyed hash by which the index of threads sorts the ids of MSGID and REPLY kludges: SipHash-2-4,
// under a key drawn afresh by each process, so that no file can be made whose ids share hashes.
#pragma once

#include <cstdint>
#include <string_view>

struct SipKey {
  uint64_t k0, k1;  // the key's first and last eight bytes, each read little-endian
};

// SipHash-2-4 of the bytes under the key.
uint64_t sipHash24(const SipKey& key, std::string_view bytes);

// sipHash24 under the process's own random key, drawn at the first call.
uint64_t keyedIdHash(std::string_view id);
