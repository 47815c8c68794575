// Fuzzes the key decoder: any bytes from the terminal, delivered in pieces as a terminal may deliver
// them, must decode to the same keys as when they all arrive at once, consume every byte, and give only
// KeyCodes the program knows or -1. The key reader must give the same keys too for bytes typed ahead
// while the program is busy, whatever pieces its reads take and however long the program is busy
// between them.
//
// Input: a flags byte (bit 0: a UTF-8 terminal; bits 1-7: the sizes of the pieces), then the bytes.
#include <algorithm>
#include <vector>

#include "fuzzfile.h"
#include "screen/keydecode.h"
#include "screen/keyreader.h"
#include "screen/screen.h"

namespace {

struct Decoded {
  int16_t key;
  int used;
  bool operator==(const Decoded&) const = default;
};

// Decodes what the buffer holds; with `complete` all of it, else up to a sequence still arriving.
void decodeBuffered(std::vector<uint8_t>& pending, bool complete, bool utf8, std::vector<Decoded>& keys) {
  while (!pending.empty()) {
    int16_t key = 0;
    int used = 0;
    const KeyDecode result = decodeKey(pending.data(), static_cast<int>(pending.size()), complete, utf8, &key, &used);
    if (result == KeyDecode::NEED_MORE) {
      FUZZ_CHECK(!complete);
      return;
    }
    FUZZ_CHECK(used >= 1 && used <= static_cast<int>(pending.size()));
    FUZZ_CHECK(key == -1 || (key >= 1 && key <= 511));
    keys.push_back({key, used});
    pending.erase(pending.begin(), pending.begin() + used);
  }
}

struct Pieces {
  const std::vector<uint8_t>* bytes;
  size_t waiting, read, chunk;
};

int readPieces(void* context, uint8_t* into, int room) {
  Pieces& p = *static_cast<Pieces*>(context);
  const size_t n = std::min({static_cast<size_t>(room), p.waiting - p.read, p.chunk});
  std::copy_n(p.bytes->begin() + static_cast<long>(p.read), n, into);
  p.read += n;
  return static_cast<int>(n);
}

// The keys the reader gives when the first pump finds `typedFirst` bytes waiting and every later one
// all of them, `pattern` choosing the sizes of the reads, the keys taken and the time between pumps.
std::vector<int16_t> readInPieces(const std::vector<uint8_t>& bytes, size_t typedFirst, int pattern, bool utf8) {
  static KeyReader reader;
  reader = KeyReader{};
  Pieces pieces{&bytes, typedFirst, 0, static_cast<size_t>(1 + (pattern & 7))};
  KeyClock::time_point now{};
  std::vector<int16_t> keys;
  for (int pump = 0; pieces.read < bytes.size() || reader.byteCount > 0 || reader.keyCount > 0; pump++) {
    FUZZ_CHECK(pumpKeys(reader, readPieces, &pieces, now, utf8));
    pieces.waiting = bytes.size();
    // The program takes one key at a time; here every other pump leaves the ring half full.
    const bool takeAll = (pump & 1) == 0;
    int16_t key;
    while ((takeAll || reader.keyCount > KEY_READER_KEYS / 2) && takeKey(reader, &key)) keys.push_back(key);
    now += std::chrono::milliseconds((pattern >> (pump % 3)) & 63);
    if (pieces.read == bytes.size()) now += ESC_DELAY;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Sequences that a terminal description adds, as the terminal backend registers them.
  addKeySequence("OP", KEY_F1);
  addKeySequence("[1;5H", KEY_CTRL_HOME);
  addKeySequence("[6;5~", KEY_CTRL_PGDN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  const int pattern = data[0] >> 1;
  const std::vector<uint8_t> bytes(data + 1, data + size);

  std::vector<uint8_t> pending = bytes;
  std::vector<Decoded> atOnce;
  decodeBuffered(pending, true, utf8, atOnce);

  std::vector<Decoded> inPieces;
  pending.clear();
  for (size_t at = 0, piece = 0; at < bytes.size(); piece++) {
    const size_t length = std::min<size_t>(1 + ((pattern >> (piece % 7)) & 3), bytes.size() - at);
    pending.insert(pending.end(), bytes.begin() + at, bytes.begin() + at + length);
    at += length;
    decodeBuffered(pending, false, utf8, inPieces);
  }
  decodeBuffered(pending, true, utf8, inPieces);
  FUZZ_CHECK(inPieces == atOnce);

  std::vector<int16_t> expected;
  for (const Decoded& d : atOnce)
    if (d.key >= 0) expected.push_back(d.key);
  FUZZ_CHECK(readInPieces(bytes, bytes.size() * (pattern & 15) / 15, pattern >> 2, utf8) == expected);
  return 0;
}
