// The keyed hash by which the index of threads sorts the ids of MSGID and REPLY kludges: libsodium's
// SipHash-2-4 (crypto_shorthash), under a key drawn afresh by each process, so that no file can be made
// whose ids share hashes.
#pragma once

#include <cstdint>
#include <string_view>

// SipHash-2-4 of the id under the process's own random key, drawn at the first call.
uint64_t keyedIdHash(std::string_view id);
