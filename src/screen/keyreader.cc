// The key reader: reads bytes as they wait, stamps each with its arrival, and feeds the key decoder.
#include "screen/keyreader.h"

#include <cstring>

#include "screen/keydecode.h"

namespace {

enum class Reads { DRAINED, FULL, GONE };

// Reads until no further byte waits or the buffer is full.
Reads readWaitingBytes(KeyReader& r, KeyInput input, void* context, KeyClock::time_point now) {
  while (r.byteCount < KEY_READER_BYTES) {
    const int n = input(context, r.bytes + r.byteCount, KEY_READER_BYTES - r.byteCount);
    if (n < 0) return Reads::GONE;
    if (n == 0) return Reads::DRAINED;
    for (int i = r.byteCount; i < r.byteCount + n; i++) r.arrived[i] = now;
    r.byteCount += n;
  }
  return Reads::FULL;
}

// Decodes keys from the start of the bytes while the ring has room; returns how many bytes it used.
int decodeBytes(KeyReader& r, bool drained, KeyClock::time_point now, bool utf8) {
  int usedInAll = 0;
  while (r.byteCount > 0 && r.keyCount < KEY_READER_KEYS) {
    // Only the sequence's own first byte dates it: bytes read later may belong to it still.
    const bool complete = drained && now - r.arrived[0] >= ESC_DELAY;
    int16_t key;
    int used;
    if (decodeKey(r.bytes, r.byteCount, complete, utf8, &key, &used) == KeyDecode::NEED_MORE) break;
    if (key >= 0) {
      r.keys[(r.keyHead + r.keyCount) % KEY_READER_KEYS] = key;
      r.keyCount++;
    }
    r.byteCount -= used;
    memmove(r.bytes, r.bytes + used, static_cast<size_t>(r.byteCount));
    memmove(r.arrived, r.arrived + used, static_cast<size_t>(r.byteCount) * sizeof r.arrived[0]);
    usedInAll += used;
  }
  return usedInAll;
}

}  // namespace

bool pumpKeys(KeyReader& reader, KeyInput input, void* context, KeyClock::time_point now, bool utf8) {
  for (;;) {
    const Reads reads = readWaitingBytes(reader, input, context, now);
    if (reads == Reads::GONE) return false;
    const int used = decodeBytes(reader, reads == Reads::DRAINED, now, utf8);
    // A full buffer that made room reads on, so that a sequence cut by the room is completed first.
    if (reads == Reads::DRAINED || used == 0) return true;
  }
}

bool takeKey(KeyReader& reader, int16_t* key) {
  if (reader.keyCount == 0) return false;
  *key = reader.keys[reader.keyHead];
  reader.keyHead = (reader.keyHead + 1) % KEY_READER_KEYS;
  reader.keyCount--;
  return true;
}

KeyClock::time_point keysSettleAt(const KeyReader& reader) {
  return reader.byteCount == 0 ? KeyClock::time_point::max() : reader.arrived[0] + ESC_DELAY;
}
