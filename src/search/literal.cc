// The literal searches' preparation, their portable code and the choice of a path. A term is looked for
// by the bytes of it that are rarest in message text, and only where they stand is the whole term
// compared. A set of terms is looked for by a fingerprint of three consecutive bytes of each term,
// those that its sieve lets pass least often. The portable code gives the same results with the
// standard library's byte search.
#include "search/literal.h"

#include <cmath>
#include <cstring>

#include "search/literalcode.h"

namespace {

// Bytes of message text from the most to the least frequent; a byte not listed counts as rarest.
constexpr char COMMON_BYTES[] =
    " etaoinshrdlcumwfgypb.,vk\xE3TIASHWMBC'01-2EONDRLPFGYxjqz35948" "67:UVK?J!\")(;/*>=_+<Z\r\nQX";
constexpr int LISTED = sizeof COMMON_BYTES - 1;

// Pairs of letters that follow each other in English far more often than their letters' frequencies
// tell, the most frequent first.
constexpr char COMMON_PAIRS[][3] = {
    "th", "he", "in", "er", "an", "nd", "re", "on", "en", "at", "ou", "ed", "ha", "to", "or", "it", "es",
    "is", "ng", "st", "ar", "te", "se", "me", "ve", "of", "le", "al", "ti", "nt", "ea", "as", "ne", "ri",
    "ro", "co", "de", "ra", "io", "ic", "li", "e ", "s ", "d ", "t ", " t", " a", " s", " o", " w",
};

// A fingerprint expected at more than one place in this many (as a power of two, in tenths) stands in
// most lines of text.
constexpr int COMMON_RARITY = 90;
// Two bytes of a term expected together at fewer places than one in this many (as a power of two, in
// tenths, about 2000) leave so few candidates that comparing them is cheaper than comparing a third
// byte at every place.
constexpr int RARE_PAIR_RARITY = 110;

struct ByteTables {
  uint8_t rank[256];     // larger: more frequent
  uint8_t rarity[256];   // about -log2 of the byte's share of text, in tenths of a bit
  uint8_t capital[256];  // the capital of a small letter that has one, else the byte itself
  bool pairs[256][256];  // the common pairs, by their letters
  constexpr ByteTables() : rank(), rarity(), capital(), pairs() {
    for (int b = 0; b < 256; b++) {
      rarity[b] = 140;
      capital[b] = static_cast<uint8_t>(b);
    }
    for (int i = 0; i < LISTED; i++) {
      const uint8_t b = static_cast<uint8_t>(COMMON_BYTES[i]);
      rank[b] = static_cast<uint8_t>(LISTED - i);
      rarity[b] = static_cast<uint8_t>(25 + 2 * i);
    }
    for (int b = 0; b < 256; b++)
      if (CP437_FOLD[b] != b) capital[CP437_FOLD[b]] = static_cast<uint8_t>(b);
    for (const char* pair : COMMON_PAIRS) pairs[static_cast<uint8_t>(pair[0])][static_cast<uint8_t>(pair[1])] = true;
  }
};
constexpr ByteTables BYTES;

// How frequent a byte of the term is: as a folded letter, the more frequent of its two cases.
int rankOf(const Literal& literal, int index) {
  const uint8_t b = literal.bytes[index];
  const int small = BYTES.rank[b];
  if (!literal.folded) return small;
  const int capital = BYTES.rank[BYTES.capital[b]];
  return small > capital ? small : capital;
}

int rarityOf(const Literal& literal, int index) {
  const uint8_t b = literal.bytes[index];
  const int small = BYTES.rarity[b];
  if (!literal.folded) return small;
  const int capital = BYTES.rarity[BYTES.capital[b]];
  return small < capital ? small : capital;
}

// About -log2 of the share of places where the term's bytes from first to last stand, in tenths: the
// bytes' rarities, less for each pair of letters that often stand together (in small letters, as a
// folded term holds them).
int rarityOfRun(const Literal& literal, int first, int last) {
  int rarity = 0;
  for (int i = first; i <= last; i++) {
    rarity += rarityOf(literal, i);
    if (i > first && BYTES.pairs[literal.bytes[i - 1]][literal.bytes[i]]) rarity -= 15;
  }
  return rarity;
}

// The shares of message text that bytes take, by their rarities: of each byte, and of the bytes of each
// low nibble.
struct ByteShares {
  double byte[256];
  double lowNibble[16];
  ByteShares() : lowNibble() {
    for (int b = 0; b < 256; b++) {
      byte[b] = std::exp2(-BYTES.rarity[b] / 10.0);
      lowNibble[b & 15] += byte[b];
    }
  }
};

// About the share of places where the sieve of a set lets the term pass with its fingerprint at window,
// the sieve looking up the high nibble at sievePlace, plus the share where the whole fingerprint stands
// (each of them costs a lookup or a comparison of the term): each place by the bytes that its lookups
// admit, a byte past the term's end any byte.
double fingerprintCost(const Literal& literal, int window, int sievePlace) {
  static const ByteShares shares;
  double sieved = 1, whole = 1;
  for (int j = 0; j < FINGERPRINT && window + j < literal.length; j++) {
    const uint8_t small = literal.bytes[window + j];
    const uint8_t other = literal.folded ? BYTES.capital[small] : small;
    const double exact = shares.byte[small] + (other != small ? shares.byte[other] : 0);
    const double low = shares.lowNibble[small & 15] +
                       ((other & 15) != (small & 15) ? shares.lowNibble[other & 15] : 0);
    // Letters that often follow each other stand together more often than their shares tell.
    const double pair = j > 0 && BYTES.pairs[literal.bytes[window + j - 1]][small] ? std::exp2(1.5) : 1;
    whole *= exact * pair;
    sieved *= (j == sievePlace ? exact : low) * pair;
  }
  return sieved + whole;
}

uint8_t caseMask(const Literal& literal, int index) {
  if (!literal.folded) return 0;
  const uint8_t b = literal.bytes[index];
  return static_cast<uint8_t>(b ^ BYTES.capital[b]);
}

// The portable search of a folded term whose rarest byte has two cases: the next place of either,
// each found by the byte search and kept until the search passes it.
const uint8_t* findPortableFolded(const Literal& literal, const uint8_t* haystack, size_t length) {
  const uint8_t* const end = haystack + (length - literal.length) + 1;  // one past the last start
  const uint8_t small = literal.bytes[literal.rare1];
  const uint8_t capital = BYTES.capital[small];
  const size_t span = static_cast<size_t>(end - haystack);
  const uint8_t* const from = haystack + literal.rare1;
  const uint8_t* nextSmall = static_cast<const uint8_t*>(memchr(from, small, span));
  const uint8_t* nextCapital = static_cast<const uint8_t*>(memchr(from, capital, span));
  while (nextSmall != nullptr || nextCapital != nullptr) {
    const bool takeSmall = nextCapital == nullptr || (nextSmall != nullptr && nextSmall < nextCapital);
    const uint8_t*& taken = takeSmall ? nextSmall : nextCapital;
    const uint8_t* start = taken - literal.rare1;
    if (termAt(literal, start)) return start;
    const size_t rest = static_cast<size_t>(end - (start + 1));
    taken = rest == 0 ? nullptr : static_cast<const uint8_t*>(memchr(taken + 1, takeSmall ? small : capital, rest));
  }
  return nullptr;
}

using FindFunction = const uint8_t* (*)(const Literal&, const uint8_t*, size_t);
using FindAnyFunction = const uint8_t* (*)(const LiteralSet&, const uint8_t*, size_t, uint32_t*);
using FindWalkingFunction = const uint8_t* (*)(const Literal&, const uint8_t*, size_t, RecordWalk*);
using FindAnyWalkingFunction = const uint8_t* (*)(const LiteralSet&, const uint8_t*, size_t, uint32_t*, RecordWalk*);

struct Path {
  LiteralPath path;
  FindFunction find;
  FindAnyFunction findAny;
  int setCapacity;
  // The searches that carry a record walk along; none where the path's searches take no steps.
  FindWalkingFunction findWalking;
  FindAnyWalkingFunction findAnyWalking;
};

Path pathFunctions(LiteralPath path) {
  switch (path) {
#ifdef MAILDIG_X86
    case LITERAL_AVX2: return {path, findAvx2, findAnyAvx2, MAX_LITERAL_SET, findWalkingAvx2, findAnyWalkingAvx2};
    case LITERAL_SSE2: return {path, findSse2, findAnySse2, MAX_LITERAL_SET, nullptr, nullptr};
#endif
    default: return {LITERAL_PORTABLE, findPortable, findAnyPortable, 1, nullptr, nullptr};
  }
}

bool processorHas(LiteralPath path) {
#ifdef MAILDIG_X86
  __builtin_cpu_init();
  if (path == LITERAL_AVX2) return __builtin_cpu_supports("avx2");
  if (path == LITERAL_SSE2) return __builtin_cpu_supports("sse2");
#endif
  return path == LITERAL_PORTABLE;
}

LiteralPath bestPath() {
  if (processorHas(LITERAL_AVX2)) return LITERAL_AVX2;
  if (processorHas(LITERAL_SSE2)) return LITERAL_SSE2;
  return LITERAL_PORTABLE;
}

// Chosen once for the process; each thread starts on it.
const Path BEST = pathFunctions(bestPath());
thread_local const Path* current = nullptr;
thread_local Path forced;

const Path& path() { return current != nullptr ? *current : BEST; }

}  // namespace

const uint8_t* findPortable(const Literal& literal, const uint8_t* haystack, size_t length) {
  if (length < literal.length) return nullptr;
  if (literal.rare1Mask != 0) return findPortableFolded(literal, haystack, length);
  const uint8_t* const end = haystack + (length - literal.length) + 1;  // one past the last start
  const uint8_t rare = literal.bytes[literal.rare1];
  for (const uint8_t* start = haystack; start < end;) {
    const void* at = memchr(start + literal.rare1, rare, static_cast<size_t>(end - start));
    if (at == nullptr) return nullptr;
    start = static_cast<const uint8_t*>(at) - literal.rare1;
    if (termAt(literal, start)) return start;
    start++;
  }
  return nullptr;
}

const uint8_t* findAnyEach(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which,
                           FindFunction find) {
  const uint8_t* first = nullptr;
  uint32_t bits = 0;
  for (int i = 0; i < set.count; i++) {
    const size_t within = first == nullptr ? length : static_cast<size_t>(first - haystack) + set.literals[i].length;
    const uint8_t* at = find(set.literals[i], haystack, within < length ? within : length);
    if (at == nullptr || (first != nullptr && at > first)) continue;
    if (at != first) bits = 0;
    first = at;
    bits |= 1u << i;
  }
  *which = bits;
  return first;
}

const uint8_t* findAnyPortable(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which) {
  return findAnyEach(set, haystack, length, which, findPortable);
}

bool setLiteralPath(LiteralPath wanted) {
  if (!processorHas(wanted)) return false;
  forced = pathFunctions(wanted);
  current = &forced;
  return true;
}

LiteralPath literalPath() { return path().path; }

int literalSetCapacity() { return path().setCapacity; }

void prepareLiteral(const uint8_t* bytes, int length, bool folded, Literal* literal) {
  for (int i = 0; i < length; i++) literal->bytes[i] = folded ? CP437_FOLD[bytes[i]] : bytes[i];
  literal->length = static_cast<uint8_t>(length);
  literal->folded = folded;
  int rare1 = 0;
  for (int i = 1; i < length; i++)
    if (rankOf(*literal, i) < rankOf(*literal, rare1)) rare1 = i;
  int rare2 = rare1;
  for (int i = 0; i < length; i++)
    if (i != rare1 && (rare2 == rare1 || rankOf(*literal, i) < rankOf(*literal, rare2))) rare2 = i;
  int rare3 = rare2;
  for (int i = 0; i < length; i++)
    if (i != rare1 && i != rare2 && (rare3 == rare2 || rankOf(*literal, i) < rankOf(*literal, rare3))) rare3 = i;
  literal->rare1 = static_cast<uint8_t>(rare1);
  literal->rare2 = static_cast<uint8_t>(rare2);
  literal->rare3 = static_cast<uint8_t>(rare3);
  literal->rarePair = rare2 != rare1 && rarityOf(*literal, rare1) + rarityOf(*literal, rare2) >= RARE_PAIR_RARITY;
  literal->rare1Mask = caseMask(*literal, rare1);
  literal->rare2Mask = caseMask(*literal, rare2);
  literal->rare3Mask = caseMask(*literal, rare3);
  // By the rarest run of FINGERPRINT places; a shorter term is its own run.
  int best = rarityOfRun(*literal, 0, (length < FINGERPRINT ? length : FINGERPRINT) - 1);
  for (int w = 1; w + FINGERPRINT <= length; w++) {
    const int rarity = rarityOfRun(*literal, w, w + FINGERPRINT - 1);
    if (rarity > best) best = rarity;
  }
  literal->common = best < COMMON_RARITY;
}

// The sieve's place and the terms' windows that together let the fewest places pass, the first of equals.
void chooseFingerprints(LiteralSet* set) {
  double least = 0;
  for (int place = 0; place < FINGERPRINT; place++) {
    double total = 0;
    uint8_t windows[MAX_LITERAL_SET];
    for (int i = 0; i < set->count; i++) {
      const Literal& literal = set->literals[i];
      windows[i] = 0;
      double cheapest = fingerprintCost(literal, 0, place);
      for (int w = 1; w + FINGERPRINT <= literal.length; w++) {
        const double cost = fingerprintCost(literal, w, place);
        if (cost < cheapest) cheapest = cost, windows[i] = static_cast<uint8_t>(w);
      }
      total += cheapest;
    }
    if (place > 0 && total >= least) continue;
    least = total;
    set->sievePlace = static_cast<uint8_t>(place);
    memcpy(set->window, windows, static_cast<size_t>(set->count));
  }
}

void prepareLiteralSet(const Literal* const* literals, int count, LiteralSet* set) {
  set->count = count;
  set->shortest = MAX_LITERAL;
  set->latestWindow = 0;
  set->farthest = 0;
  set->sieveMasked = false;
  memset(set->low, 0, sizeof set->low);
  memset(set->high, 0, sizeof set->high);
  for (int i = 0; i < count; i++) set->literals[i] = *literals[i];
  chooseFingerprints(set);
  for (int i = 0; i < count; i++) {
    const Literal& literal = set->literals[i];
    if (literal.length < set->shortest) set->shortest = literal.length;
    if (set->window[i] > set->latestWindow) set->latestWindow = set->window[i];
    if (literal.rare1 > set->farthest) set->farthest = literal.rare1;
    if (literal.rare2 > set->farthest) set->farthest = literal.rare2;
    // One term to a bit, so that a byte has a term's bit in both tables only when it is that term's
    // byte there (or, folded, one of its two cases: those differ in one nibble only for an ASCII
    // letter, and the lookup may let a third byte pass for another letter, which the comparison of
    // the whole term then refuses).
    const uint8_t bit = static_cast<uint8_t>(1 << i);
    for (int j = 0; j < FINGERPRINT; j++) {
      const int place = set->window[i] + j;
      const bool past = place >= literal.length;
      const uint8_t small = past ? 0 : literal.bytes[place];
      const uint8_t other = literal.folded ? BYTES.capital[small] : small;
      if (past || small >= 0x80 || other >= 0x80) set->sieveMasked = true;
      for (int n = 0; n < 16; n++) {
        const bool low = past || (small & 15) == n || (other & 15) == n;
        const bool high = past || (small >> 4) == n || (other >> 4) == n;
        if (low) set->low[j][n] |= bit, set->low[j][16 + n] |= bit;
        if (high) set->high[j][n] |= bit, set->high[j][16 + n] |= bit;
      }
    }
  }
}

const uint8_t* findLiteral(const Literal& literal, const uint8_t* haystack, size_t length) {
  return path().find(literal, haystack, length);
}

const uint8_t* findAnyLiteral(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which,
                              RecordWalk* walk) {
  const Path& p = path();
  if (set.count == 1) {
    *which = 1;
    return walk != nullptr && p.findWalking != nullptr ? p.findWalking(set.literals[0], haystack, length, walk)
                                                       : p.find(set.literals[0], haystack, length);
  }
  return walk != nullptr && p.findAnyWalking != nullptr ? p.findAnyWalking(set, haystack, length, which, walk)
                                                        : p.findAny(set, haystack, length, which);
}
