// The literal searches in SSE2 and AVX2 registers. One term is looked for by its rarest bytes, 128
// places at a time: with AVX2 its two or three rarest in every place, with SSE2 the second only where
// the first stands. A set of terms is looked up by each term's fingerprint: with AVX2 by nibble tables
// of one bit per term, three consecutive places at once for every term, first through a sieve of
// fewer lookups; with SSE2, which has no byte shuffle, each term's two rarest bytes are compared at
// every place, 16 starts at a time. A folded term's bytes are compared after an OR with the bits in
// which the two cases differ. The AVX2 searches can carry the scan's record walk along.
#include "search/literalcode.h"

#ifdef MAILDIG_X86

#include <immintrin.h>

#include "search/recordwalk.h"

namespace {

// Asks for the text ahead of the walks, at two distances: 8 KiB ahead is about what the memory delivers
// while a request is answered, and keeps it busy where the file is mapped in large folios; where it is
// mapped in small pages, those requests alone made the benchmark's search some 10% slower, and requests
// 2 KiB ahead serve it better.
__attribute__((always_inline)) inline void askAhead(const uint8_t* p) {
  const char* at = reinterpret_cast<const char*>(p);
  _mm_prefetch(at + 2048, _MM_HINT_T0);
  _mm_prefetch(at + 2048 + 64, _MM_HINT_T0);
  _mm_prefetch(at + 8192, _MM_HINT_T0);
  _mm_prefetch(at + 8192 + 64, _MM_HINT_T0);
}

template <size_t ALIGNMENT>
const uint8_t* alignUp(const uint8_t* p) {
  return p + (ALIGNMENT - reinterpret_cast<uintptr_t>(p) % ALIGNMENT) % ALIGNMENT;
}

// Checks the places whose bits are set in mask, from the lowest, against the whole term: bit i stands
// for the term's rarest byte at at[i].
inline const uint8_t* verifyLanes(const Literal& literal, const uint8_t* at, uint32_t mask) {
  for (; mask != 0; mask &= mask - 1) {
    const uint8_t* start = at + __builtin_ctz(mask) - literal.rare1;
    if (termAt(literal, start)) return start;
  }
  return nullptr;
}

// A term's byte as the registers compare it: the byte after an OR with the mask must equal the value.
struct Sse2Byte {
  __m128i mask, value;
};

__attribute__((target("sse2"))) inline Sse2Byte sse2Byte(const Literal& literal, int index, uint8_t mask) {
  return {_mm_set1_epi8(static_cast<char>(mask)), _mm_set1_epi8(static_cast<char>(maskedByte(literal, index, mask)))};
}

__attribute__((target("sse2"))) inline __m128i matchSse2(__m128i bytes, Sse2Byte b) {
  return _mm_cmpeq_epi8(_mm_or_si128(bytes, b.mask), b.value);
}

__attribute__((target("sse2"))) inline __m128i loadSse2(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The lanes at p that hold the rarest byte and, d bytes on, the next rarest.
__attribute__((target("sse2"))) inline uint32_t pairLanesSse2(const uint8_t* p, ptrdiff_t d, Sse2Byte rare1,
                                                              Sse2Byte rare2) {
  const __m128i both = _mm_and_si128(matchSse2(loadSse2(p), rare1), matchSse2(loadSse2(p + d), rare2));
  return static_cast<uint32_t>(_mm_movemask_epi8(both));
}

struct Avx2Byte {
  __m256i mask, value;
};

__attribute__((target("avx2"))) inline Avx2Byte avx2Byte(const Literal& literal, int index, uint8_t mask) {
  return {_mm256_set1_epi8(static_cast<char>(mask)),
          _mm256_set1_epi8(static_cast<char>(maskedByte(literal, index, mask)))};
}

__attribute__((target("avx2"), always_inline)) inline __m256i matchAvx2(__m256i bytes, Avx2Byte b) {
  return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, b.mask), b.value);
}

__attribute__((target("avx2"), always_inline)) inline __m256i loadAvx2(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline uint32_t pairLanesAvx2(const uint8_t* p, ptrdiff_t d, Avx2Byte rare1,
                                                              Avx2Byte rare2) {
  const __m256i both = _mm256_and_si256(matchAvx2(loadAvx2(p), rare1), matchAvx2(loadAvx2(p + d), rare2));
  return static_cast<uint32_t>(_mm256_movemask_epi8(both));
}

// The three rarest bytes of a term, as the walk compares them: their distances from the rarest.
struct Avx2Probe {
  ptrdiff_t d2, d3;
  Avx2Byte rare1, rare2, rare3;
};

// matchAvx2, without the OR where case matters.
template <bool FOLDED>
__attribute__((target("avx2"), always_inline)) inline __m256i compareAvx2(__m256i bytes, Avx2Byte b) {
  if constexpr (FOLDED) return matchAvx2(bytes, b);
  return _mm256_cmpeq_epi8(bytes, b.value);
}

// The lanes of the register at p (aligned) that hold the two rarest bytes, and with THIRD the third.
template <bool FOLDED, bool THIRD>
__attribute__((target("avx2"), always_inline)) inline __m256i probedAvx2(const uint8_t* p, const Avx2Probe& probe) {
  const __m256i first = compareAvx2<FOLDED>(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)), probe.rare1);
  const __m256i both = _mm256_and_si256(first, compareAvx2<FOLDED>(loadAvx2(p + probe.d2), probe.rare2));
  if constexpr (!THIRD) return both;
  return _mm256_and_si256(both, compareAvx2<FOLDED>(loadAvx2(p + probe.d3), probe.rare3));
}

// Four aligned registers at a time, the probed bytes compared in every lane: a walk that tested the
// others only where the first stands would take a branch it cannot foresee wherever the rarest byte is
// a letter of words, as it is in most terms. Three bytes are compared where two would still leave a
// candidate in every few registers, two where they are rare enough together. With WALK, a step of the
// record walk rides along each group where the walk may take one.
template <bool WALK, bool FOLDED, bool THIRD>
__attribute__((target("avx2"))) inline const uint8_t* walkAvx2(const Literal& literal, const uint8_t*& p,
                                                               const uint8_t* end, const Avx2Probe& probe,
                                                               RecordWalk* walk) {
  constexpr size_t V = 32;
  RecordWalk w;
  if constexpr (WALK) w = *walk;
  for (; p + 4 * V <= end; p += 4 * V) {
    // The text comes from the page cache through the outer caches; asking ahead keeps it flowing.
    askAhead(p);
    if constexpr (WALK)
      if (w.canStep()) w.step();
    const __m256i e0 = probedAvx2<FOLDED, THIRD>(p, probe);
    const __m256i e1 = probedAvx2<FOLDED, THIRD>(p + V, probe);
    const __m256i e2 = probedAvx2<FOLDED, THIRD>(p + 2 * V, probe);
    const __m256i e3 = probedAvx2<FOLDED, THIRD>(p + 3 * V, probe);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
    if (_mm256_testz_si256(any, any)) continue;
    const __m256i e[4] = {e0, e1, e2, e3};
    for (size_t i = 0; i < 4; i++) {
      const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(e[i]));
      if (const uint8_t* found = verifyLanes(literal, p + i * V, mask)) {
        if constexpr (WALK) *walk = w;
        return found;
      }
    }
  }
  if constexpr (WALK) *walk = w;
  return nullptr;
}

// The nibble tables of the three places of a fingerprint, in registers.
struct FingerprintTables {
  __m256i low0, high0, low1, high1, low2, high2;
};

__attribute__((target("avx2"), always_inline)) inline __m256i tableAvx2(const uint8_t* table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table));
}

__attribute__((target("avx2"), always_inline)) inline FingerprintTables fingerprintTables(const LiteralSet& set) {
  return {tableAvx2(set.low[0]), tableAvx2(set.high[0]), tableAvx2(set.low[1]),
          tableAvx2(set.high[1]), tableAvx2(set.low[2]), tableAvx2(set.high[2])};
}

// Each byte's high nibble, by a multiplication of the 16-bit words: on some processors (AMD's Zen)
// a shift takes the pipes of the lookups, which are what a set search waits for, and a multiplication
// has pipes of its own.
__attribute__((target("avx2"), always_inline)) inline __m256i highNibbles(__m256i bytes) {
  return _mm256_and_si256(_mm256_mulhi_epu16(bytes, _mm256_set1_epi16(0x1000)), _mm256_set1_epi8(0x0F));
}

// The bits of the terms whose nibble tables admit the byte of each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i admitted(__m256i bytes, __m256i low, __m256i high) {
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F))),
                          _mm256_shuffle_epi8(high, highNibbles(bytes)));
}

// For each lane, a bit for each term whose fingerprint stands there: the lane's byte and the next two.
__attribute__((target("avx2"), always_inline)) inline __m256i fingerprintsAvx2(const uint8_t* p,
                                                                               const FingerprintTables& t) {
  const __m256i first = admitted(loadAvx2(p), t.low0, t.high0);
  const __m256i second = admitted(loadAvx2(p + 1), t.low1, t.high1);
  return _mm256_and_si256(_mm256_and_si256(first, second), admitted(loadAvx2(p + 2), t.low2, t.high2));
}

__attribute__((target("avx2"))) inline uint32_t nonZeroLanes(__m256i terms) {
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(terms, _mm256_setzero_si256())));
}

// The sieve's tables in registers: the low nibbles' of the three places and the high nibbles' of the
// sieve's place (a); and the places' distances from a lane.
struct SieveTables {
  __m256i lowA, highA, lowB, lowC;
  ptrdiff_t a, b, c;
};

__attribute__((target("avx2"), always_inline)) inline SieveTables sieveTables(const LiteralSet& set) {
  const int a = set.sievePlace, b = a == 0 ? 1 : 0, c = a == 2 ? 1 : 2;
  return {tableAvx2(set.low[a]), tableAvx2(set.high[a]), tableAvx2(set.low[b]), tableAvx2(set.low[c]), a, b, c};
}

// The register's value, computed here: bytes are read once from memory, where the compiler would read
// them again for each use (and these reads cost more than the lookups).
__attribute__((target("avx2"), always_inline)) inline __m256i held(__m256i value) {
  asm("" : "+x"(value));
  return value;
}

// A byte's low nibble as a lookup takes it. Unmasked, a byte from 0x80 on looks up nothing, which is
// right where no term admits such a byte.
template <bool MASKED>
__attribute__((target("avx2"), always_inline)) inline __m256i lowNibbles(__m256i bytes) {
  if constexpr (MASKED) return _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F));
  return bytes;
}

// For each lane, the bits of the terms whose fingerprint may stand there: at least those whose
// fingerprint does. Four lookups and one high nibble where the whole lookup takes six and three, from
// the same three reads of 32 bytes.
template <bool MASKED>
__attribute__((target("avx2"), always_inline)) inline __m256i sievedAvx2(const uint8_t* p, const SieveTables& t) {
  const __m256i atA = held(loadAvx2(p + t.a));
  const __m256i lows = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(t.lowA, lowNibbles<MASKED>(atA)),
                       _mm256_shuffle_epi8(t.lowB, lowNibbles<MASKED>(loadAvx2(p + t.b)))),
      _mm256_shuffle_epi8(t.lowC, lowNibbles<MASKED>(loadAvx2(p + t.c))));
  return _mm256_and_si256(lows, _mm256_shuffle_epi8(t.highA, highNibbles(atA)));
}

// A set search under way: the earliest start found so far (length while none) and its terms.
struct SetSearch {
  const LiteralSet& set;
  const uint8_t* haystack;
  size_t length;
  size_t best;
  uint32_t bits;

  // The term starts at start, if it does and no earlier start is known.
  void consider(int term, ptrdiff_t start) {
    const Literal& literal = set.literals[term];
    if (start < 0) return;
    const size_t at = static_cast<size_t>(start);
    if (at > best || at + literal.length > length || !termAt(literal, haystack + at)) return;
    if (at < best) best = at, bits = 0;
    bits |= 1u << term;
  }
};

// Compares the terms whose fingerprints stand in the lanes of lanes, of the register of place q.
__attribute__((target("avx2"))) void examineFingerprints(SetSearch& search, size_t q, __m256i terms, uint32_t lanes) {
  alignas(32) uint8_t buckets[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), terms);
  for (; lanes != 0; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(lanes);
    for (uint32_t bits = buckets[lane]; bits != 0; bits &= bits - 1) {
      const int t = __builtin_ctz(bits);
      search.consider(t, static_cast<ptrdiff_t>(q + lane) - search.set.window[t]);
    }
  }
}

// Looks the fingerprints up whole in the four registers from place q, which the sieve let some term
// pass in, and compares the terms whose fingerprints stand there. Apart from the search's loop, whose
// registers the tables would crowd.
__attribute__((target("avx2"), noinline)) void examineGroup(SetSearch& search, size_t q) {
  constexpr size_t V = 32;
  const FingerprintTables tables = fingerprintTables(search.set);
  const __m256i t[4] = {fingerprintsAvx2(search.haystack + q, tables), fingerprintsAvx2(search.haystack + q + V, tables),
                        fingerprintsAvx2(search.haystack + q + 2 * V, tables),
                        fingerprintsAvx2(search.haystack + q + 3 * V, tables)};
  const __m256i any = _mm256_or_si256(_mm256_or_si256(t[0], t[1]), _mm256_or_si256(t[2], t[3]));
  if (_mm256_testz_si256(any, any)) return;
  for (size_t i = 0; i < 4; i++) examineFingerprints(search, q + i * V, t[i], nonZeroLanes(t[i]));
}

}  // namespace

// Walks the places of the rarest byte, from the rarest byte of the first start to that of the last, in
// aligned groups of four registers; only a group that holds the rarest byte is checked for the second.
// (Compared everywhere, the second costs SSE2 more than the branch does.)
__attribute__((target("sse2"))) const uint8_t* findSse2(const Literal& literal, const uint8_t* haystack,
                                                        size_t length) {
  constexpr size_t V = 16;
  if (length < literal.length || length - literal.length + 1 < 4 * V) return findPortable(literal, haystack, length);
  const ptrdiff_t d = literal.rare2 - literal.rare1;
  const Sse2Byte rare1 = sse2Byte(literal, literal.rare1, literal.rare1Mask);
  const Sse2Byte rare2 = sse2Byte(literal, literal.rare2, literal.rare2Mask);
  const uint8_t* p = haystack + literal.rare1;
  const uint8_t* const end = p + (length - literal.length + 1);
  if (const uint8_t* found = verifyLanes(literal, p, pairLanesSse2(p, d, rare1, rare2))) return found;
  for (p = alignUp<V>(p + 1); p + 4 * V <= end; p += 4 * V) {
    const __m128i e0 = matchSse2(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), rare1);
    const __m128i e1 = matchSse2(_mm_load_si128(reinterpret_cast<const __m128i*>(p + V)), rare1);
    const __m128i e2 = matchSse2(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 2 * V)), rare1);
    const __m128i e3 = matchSse2(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 3 * V)), rare1);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) == 0) continue;
    const __m128i e[4] = {e0, e1, e2, e3};
    for (size_t i = 0; i < 4; i++) {
      const __m128i second = matchSse2(loadSse2(p + i * V + d), rare2);
      const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(e[i], second)));
      if (mask == 0) continue;
      if (const uint8_t* found = verifyLanes(literal, p + i * V, mask)) return found;
    }
  }
  for (; p + V <= end; p += V) {
    if (const uint8_t* found = verifyLanes(literal, p, pairLanesSse2(p, d, rare1, rare2))) return found;
  }
  if (p == end) return nullptr;
  // The last places: one register that ends at the last, without those already looked at.
  const uint8_t* const tail = end - V;
  return verifyLanes(literal, tail, pairLanesSse2(tail, d, rare1, rare2) & (~0u << (p - tail)));
}

namespace {

// The same walk as findSse2 with registers of 32 bytes, two or three bytes compared everywhere.
template <bool WALK>
__attribute__((target("avx2"))) const uint8_t* searchAvx2(const Literal& literal, const uint8_t* haystack,
                                                          size_t length, RecordWalk* walk) {
  constexpr size_t V = 32;
  if (length < literal.length || length - literal.length + 1 < 4 * V) return findSse2(literal, haystack, length);
  const ptrdiff_t d = literal.rare2 - literal.rare1;
  const Avx2Byte rare1 = avx2Byte(literal, literal.rare1, literal.rare1Mask);
  const Avx2Byte rare2 = avx2Byte(literal, literal.rare2, literal.rare2Mask);
  const uint8_t* p = haystack + literal.rare1;
  const uint8_t* const end = p + (length - literal.length + 1);
  if (const uint8_t* found = verifyLanes(literal, p, pairLanesAvx2(p, d, rare1, rare2))) return found;
  p = alignUp<V>(p + 1);
  const Avx2Probe probe{d, literal.rare3 - literal.rare1, rare1, rare2,
                        avx2Byte(literal, literal.rare3, literal.rare3Mask)};
  const uint8_t* found;
  if (literal.folded)
    found = literal.rarePair ? walkAvx2<WALK, true, false>(literal, p, end, probe, walk)
                             : walkAvx2<WALK, true, true>(literal, p, end, probe, walk);
  else
    found = literal.rarePair ? walkAvx2<WALK, false, false>(literal, p, end, probe, walk)
                             : walkAvx2<WALK, false, true>(literal, p, end, probe, walk);
  if (found != nullptr) return found;
  for (; p + V <= end; p += V) {
    if ((found = verifyLanes(literal, p, pairLanesAvx2(p, d, rare1, rare2)))) return found;
  }
  if (p == end) return nullptr;
  const uint8_t* const tail = end - V;
  return verifyLanes(literal, tail, pairLanesAvx2(tail, d, rare1, rare2) & (~0u << (p - tail)));
}

}  // namespace

// Every term's two rarest bytes compared at each of 16 starts at once; the first group of starts where
// one term stands whole holds the answer. The last starts, whose bytes a register would read past the
// end for some term, are compared one by one.
__attribute__((target("sse2"))) const uint8_t* findAnySse2(const LiteralSet& set, const uint8_t* haystack,
                                                           size_t length, uint32_t* which) {
  constexpr size_t V = 16;
  if (length < set.shortest) return nullptr;
  struct Probe {
    ptrdiff_t first, second;  // the rarest bytes' places in the term
    Sse2Byte rare1, rare2;
  };
  Probe probes[MAX_LITERAL_SET];
  for (int t = 0; t < set.count; t++) {
    const Literal& l = set.literals[t];
    probes[t] = {l.rare1, l.rare2, sse2Byte(l, l.rare1, l.rare1Mask), sse2Byte(l, l.rare2, l.rare2Mask)};
  }
  SetSearch search{set, haystack, length, length, 0};
  const size_t starts = length - set.shortest + 1;
  size_t s = 0;
  // Every register of a group reads within the text for every term.
  for (; s + V + set.farthest <= length && s < starts; s += V) {
    const uint8_t* p = haystack + s;
    for (int t = 0; t < set.count; t++) {
      const Probe& probe = probes[t];
      const __m128i first = matchSse2(loadSse2(p + probe.first), probe.rare1);
      const __m128i second = matchSse2(loadSse2(p + probe.second), probe.rare2);
      uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(first, second)));
      for (; mask != 0; mask &= mask - 1) {
        const size_t start = s + static_cast<size_t>(__builtin_ctz(mask));
        search.consider(t, static_cast<ptrdiff_t>(start));
        if (start >= search.best) break;  // found here, or the later lanes start later still
      }
    }
    if (search.best < length) break;
  }
  for (; search.best == length && s < starts; s++)
    for (int t = 0; t < set.count; t++) search.consider(t, static_cast<ptrdiff_t>(s));
  if (search.best == length) return nullptr;
  *which = search.bits;
  return haystack + search.best;
}

namespace {

// Sieves the groups of four registers from place q on, as long as a whole group lies before places:
// the first group that the sieve lets a term pass in, or the place after the last group. With WALK, a
// step of the record walk rides along each group where the walk may take one. Apart from the search,
// whose calls would take the registers of the tables.
template <bool WALK, bool MASKED>
__attribute__((target("avx2"), noinline)) size_t sieveAvx2(const LiteralSet& set, const uint8_t* haystack, size_t q,
                                                           size_t places, RecordWalk* walk) {
  constexpr size_t V = 32;
  const SieveTables sieve = sieveTables(set);
  RecordWalk w;
  if constexpr (WALK) w = *walk;
  for (; q + 4 * V <= places; q += 4 * V) {
    // The text comes from the page cache through the outer caches; asking ahead keeps it flowing.
    askAhead(haystack + q);
    if constexpr (WALK)
      if (w.canStep()) w.step();
    // One register after the other: the compiler, left to interleave them, runs out of registers.
    __m256i any = sievedAvx2<MASKED>(haystack + q, sieve);
    any = held(_mm256_or_si256(any, sievedAvx2<MASKED>(haystack + q + V, sieve)));
    any = held(_mm256_or_si256(any, sievedAvx2<MASKED>(haystack + q + 2 * V, sieve)));
    any = _mm256_or_si256(any, sievedAvx2<MASKED>(haystack + q + 3 * V, sieve));
    if (!_mm256_testz_si256(any, any)) break;
  }
  if constexpr (WALK) *walk = w;
  return q;
}

// Walks the fingerprint places, four registers at a time, through the sieve; the groups of registers
// that it lets a term pass in are looked up whole. The first term found is not yet the earliest: a term
// whose fingerprint stands further in may start before it, so the walk goes on as far as the latest
// fingerprint of a term that would start there.
template <bool WALK, bool MASKED>
__attribute__((target("avx2"))) const uint8_t* searchAnyAvx2(const LiteralSet& set, const uint8_t* haystack,
                                                             size_t length, uint32_t* which, RecordWalk* walk) {
  constexpr size_t V = 32;
  if (length < FINGERPRINT - 1 + 2 * V) return findAnySse2(set, haystack, length, which);
  SetSearch search{set, haystack, length, length, 0};
  const auto finished = [&](size_t q) { return search.best < length && q > search.best + set.latestWindow; };
  // Places whose three bytes lie in the text; a term shorter than three bytes may start at the last
  // two places too, which are compared one by one.
  const size_t places = length - (FINGERPRINT - 1);
  size_t q = 0;
  while (!finished(q)) {
    q = sieveAvx2<WALK, MASKED>(set, haystack, q, places, walk);
    if (q + 4 * V > places) break;
    examineGroup(search, q);
    q += 4 * V;
  }
  const FingerprintTables tables = fingerprintTables(set);
  for (; q < places && !finished(q); q += V) {
    const size_t r = q + V <= places ? q : places - V;  // the last register ends at the last place
    const __m256i t = fingerprintsAvx2(haystack + r, tables);
    examineFingerprints(search, r, t, nonZeroLanes(t) & (~0u << (q - r)));
  }
  for (size_t s = places; s < length && !finished(s); s++)
    for (int t = 0; t < set.count; t++)
      if (set.literals[t].length < FINGERPRINT) search.consider(t, static_cast<ptrdiff_t>(s));
  if (search.best == length) return nullptr;
  *which = search.bits;
  return haystack + search.best;
}

}  // namespace

const uint8_t* findAvx2(const Literal& literal, const uint8_t* haystack, size_t length) {
  return searchAvx2<false>(literal, haystack, length, nullptr);
}

const uint8_t* findWalkingAvx2(const Literal& literal, const uint8_t* haystack, size_t length, RecordWalk* walk) {
  return searchAvx2<true>(literal, haystack, length, walk);
}

const uint8_t* findAnyAvx2(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which) {
  return set.sieveMasked ? searchAnyAvx2<false, true>(set, haystack, length, which, nullptr)
                         : searchAnyAvx2<false, false>(set, haystack, length, which, nullptr);
}

const uint8_t* findAnyWalkingAvx2(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which,
                                  RecordWalk* walk) {
  return set.sieveMasked ? searchAnyAvx2<true, true>(set, haystack, length, which, walk)
                         : searchAnyAvx2<true, false>(set, haystack, length, which, walk);
}

#endif
