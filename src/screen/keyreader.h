// The terminal's key bytes between the reads that bring them and the keys they make. Every byte keeps
// the time it was read, so that a sequence is settled by its own bytes, or by the Esc delay counted from
// the arrival of its first byte, and never by where a read ended.
#pragma once

#include <chrono>
#include <cstdint>

using KeyClock = std::chrono::steady_clock;

// How long a lone ESC byte waits for the rest of a sequence before it counts as the Esc key.
constexpr auto ESC_DELAY = std::chrono::milliseconds(25);

constexpr int KEY_READER_BYTES = 64;
constexpr int KEY_READER_KEYS = 32;

struct KeyReader {
  uint8_t bytes[KEY_READER_BYTES];  // read and not yet decoded
  KeyClock::time_point arrived[KEY_READER_BYTES];
  int byteCount;
  int16_t keys[KEY_READER_KEYS];  // decoded and not yet taken, a ring
  int keyHead;
  int keyCount;
};

// Where the bytes come from: reads at most `room` (at least 1) of the bytes that wait now, without
// waiting for more. Returns how many it read, 0 when none waits, -1 when the input is gone.
using KeyInput = int (*)(void* context, uint8_t* into, int room);

// Reads every byte that waits, as far as there is room, and decodes the keys they settle. A sequence
// that the bytes read so far leave open is settled as it stands only when no further byte waits and its
// first byte arrived ESC_DELAY or more before `now`. Returns false when the input is gone.
bool pumpKeys(KeyReader& reader, KeyInput input, void* context, KeyClock::time_point now, bool utf8);

// Takes the oldest decoded key; false when none waits.
bool takeKey(KeyReader& reader, int16_t* key);

// When the bytes left open will be settled by the Esc delay; time_point::max() when there are none.
KeyClock::time_point keysSettleAt(const KeyReader& reader);
