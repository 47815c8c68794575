// The literal searches. A term is looked for by the one of its bytes that is rarest in message text,
// 128 places at a time; only where that byte stands is the next rarest compared, and only where both
// agree the whole term. A set of terms is looked for by nibble tables of their rarest bytes, one lookup
// for all the terms. The portable code gives the same results with the standard library's byte search.
#include "search/literal.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MAILDIG_X86 1
#endif

namespace {

// Bytes of message text from the most to the least frequent; a byte not listed counts as rarest.
constexpr char COMMON_BYTES[] =
    " etaoinshrdlcumwfgypb.,vk\xE3TIASHWMBC'01-2EONDRLPFGYxjqz35948" "67:UVK?J!\")(;/*>=_+<Z\r\nQX";

// Bytes up to this index of COMMON_BYTES stand in most lines of text: more than a place in a hundred.
constexpr int COMMON_COUNT = 24;

struct ByteRanks {
  uint8_t rank[256];  // larger: more frequent
  constexpr ByteRanks() : rank() {
    constexpr int count = sizeof COMMON_BYTES - 1;
    for (int i = 0; i < count; i++) rank[static_cast<uint8_t>(COMMON_BYTES[i])] = static_cast<uint8_t>(count - i);
  }
};
constexpr ByteRanks BYTE_RANKS;

// Whether the term stands at text; an inline loop, as most places checked differ within a few bytes.
inline bool termAt(const Literal& literal, const uint8_t* text) {
  for (int i = 0; i < literal.length; i++)
    if (text[i] != literal.bytes[i]) return false;
  return true;
}

const uint8_t* findPortable(const Literal& literal, const uint8_t* haystack, size_t length) {
  if (length < literal.length) return nullptr;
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

// The earliest occurrence of any term, one search per term: for the paths without a set search.
const uint8_t* findAnyEach(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which,
                           const uint8_t* (*find)(const Literal&, const uint8_t*, size_t)) {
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

#ifdef MAILDIG_X86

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

// The lanes at p that hold the rarest byte and, d bytes on, the next rarest.
__attribute__((target("sse2"))) inline uint32_t pairLanesSse2(const uint8_t* p, ptrdiff_t d, __m128i rare1,
                                                              __m128i rare2) {
  const __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), rare1);
  const __m128i second = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + d)), rare2);
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(first, second)));
}

// Walks the places of the rarest byte, from the rarest byte of the first start to that of the last, in
// aligned groups of four registers; only a group that holds the rarest byte is checked for the second.
__attribute__((target("sse2"))) const uint8_t* findSse2(const Literal& literal, const uint8_t* haystack,
                                                        size_t length) {
  constexpr size_t V = 16;
  if (length < literal.length || length - literal.length + 1 < 4 * V) return findPortable(literal, haystack, length);
  const ptrdiff_t d = literal.rare2 - literal.rare1;
  const __m128i rare1 = _mm_set1_epi8(static_cast<char>(literal.bytes[literal.rare1]));
  const __m128i rare2 = _mm_set1_epi8(static_cast<char>(literal.bytes[literal.rare2]));
  const uint8_t* p = haystack + literal.rare1;
  const uint8_t* const end = p + (length - literal.length + 1);
  if (const uint8_t* found = verifyLanes(literal, p, pairLanesSse2(p, d, rare1, rare2))) return found;
  for (p = alignUp<V>(p + 1); p + 4 * V <= end; p += 4 * V) {
    const __m128i e0 = _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), rare1);
    const __m128i e1 = _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p + V)), rare1);
    const __m128i e2 = _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 2 * V)), rare1);
    const __m128i e3 = _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 3 * V)), rare1);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) == 0) continue;
    const __m128i e[4] = {e0, e1, e2, e3};
    for (size_t i = 0; i < 4; i++) {
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * V + d));
      const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(e[i], _mm_cmpeq_epi8(second, rare2))));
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

__attribute__((target("avx2"))) inline uint32_t pairLanesAvx2(const uint8_t* p, ptrdiff_t d, __m256i rare1,
                                                              __m256i rare2) {
  const __m256i first = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), rare1);
  const __m256i second = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + d)), rare2);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(first, second)));
}

// The places of one register of the walk that hold both bytes, given those that hold the first (or,
// PAIRED, both already).
template <bool PAIRED>
__attribute__((target("avx2"), always_inline)) inline uint32_t secondAvx2(const uint8_t* p, ptrdiff_t d,
                                                                          __m256i first, __m256i rare2) {
  uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(first));
  if (!PAIRED && mask != 0) {
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + d));
    mask &= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, rare2)));
  }
  return mask;
}

template <bool PAIRED>
__attribute__((target("avx2"), always_inline)) inline __m256i firstAvx2(const uint8_t* p, ptrdiff_t d,
                                                                        __m256i rare1, __m256i rare2) {
  const __m256i first = _mm256_cmpeq_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)), rare1);
  if (!PAIRED) return first;
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + d));
  return _mm256_and_si256(first, _mm256_cmpeq_epi8(second, rare2));
}

// One aligned group of four registers of the walk of findAvx2. A term whose rarest byte is common in
// text has both bytes compared in every register (PAIRED); otherwise the second only where the first is.
template <bool PAIRED>
__attribute__((target("avx2"), always_inline)) inline const uint8_t* groupAvx2(const Literal& literal,
                                                                               const uint8_t* p, ptrdiff_t d,
                                                                               __m256i rare1, __m256i rare2) {
  constexpr size_t V = 32;
  const __m256i e0 = firstAvx2<PAIRED>(p, d, rare1, rare2);
  const __m256i e1 = firstAvx2<PAIRED>(p + V, d, rare1, rare2);
  const __m256i e2 = firstAvx2<PAIRED>(p + 2 * V, d, rare1, rare2);
  const __m256i e3 = firstAvx2<PAIRED>(p + 3 * V, d, rare1, rare2);
  const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
  if (_mm256_testz_si256(any, any)) return nullptr;
  if (const uint8_t* found = verifyLanes(literal, p, secondAvx2<PAIRED>(p, d, e0, rare2))) return found;
  if (const uint8_t* found = verifyLanes(literal, p + V, secondAvx2<PAIRED>(p + V, d, e1, rare2))) return found;
  if (const uint8_t* found = verifyLanes(literal, p + 2 * V, secondAvx2<PAIRED>(p + 2 * V, d, e2, rare2)))
    return found;
  return verifyLanes(literal, p + 3 * V, secondAvx2<PAIRED>(p + 3 * V, d, e3, rare2));
}

template <bool PAIRED>
__attribute__((target("avx2"))) inline const uint8_t* walkAvx2(const Literal& literal, const uint8_t*& p,
                                                               const uint8_t* end, ptrdiff_t d, __m256i rare1,
                                                               __m256i rare2) {
  for (; p + 128 <= end; p += 128) {
    // The text comes from the file's reads through the outer caches; asking ahead keeps it flowing.
    _mm_prefetch(reinterpret_cast<const char*>(p) + 1024, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p) + 1024 + 64, _MM_HINT_T0);
    if (const uint8_t* found = groupAvx2<PAIRED>(literal, p, d, rare1, rare2)) return found;
  }
  return nullptr;
}

// The same walk as findSse2 with registers of 32 bytes.
__attribute__((target("avx2"))) const uint8_t* findAvx2(const Literal& literal, const uint8_t* haystack,
                                                        size_t length) {
  constexpr size_t V = 32;
  if (length < literal.length || length - literal.length + 1 < 4 * V) return findSse2(literal, haystack, length);
  const ptrdiff_t d = literal.rare2 - literal.rare1;
  const __m256i rare1 = _mm256_set1_epi8(static_cast<char>(literal.bytes[literal.rare1]));
  const __m256i rare2 = _mm256_set1_epi8(static_cast<char>(literal.bytes[literal.rare2]));
  const uint8_t* p = haystack + literal.rare1;
  const uint8_t* const end = p + (length - literal.length + 1);
  if (const uint8_t* found = verifyLanes(literal, p, pairLanesAvx2(p, d, rare1, rare2))) return found;
  p = alignUp<V>(p + 1);
  if (const uint8_t* found = literal.commonRare ? walkAvx2<true>(literal, p, end, d, rare1, rare2)
                                                : walkAvx2<false>(literal, p, end, d, rare1, rare2))
    return found;
  for (; p + V <= end; p += V) {
    if (const uint8_t* found = verifyLanes(literal, p, pairLanesAvx2(p, d, rare1, rare2))) return found;
  }
  if (p == end) return nullptr;
  const uint8_t* const tail = end - V;
  return verifyLanes(literal, tail, pairLanesAvx2(tail, d, rare1, rare2) & (~0u << (p - tail)));
}

const uint8_t* findAnySse2(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which) {
  return findAnyEach(set, haystack, length, which, findSse2);
}

// A set search under way: the earliest start found so far (length while none) and its terms.
struct SetSearch {
  const LiteralSet& set;
  const uint8_t* haystack;
  size_t length;
  size_t best;
  uint32_t bits;
};

// For each lane, a bit for each term whose rarest byte the lane's byte is.
__attribute__((target("avx2"))) inline __m256i rareTermsAvx2(const uint8_t* p, __m256i low, __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

// Checks the lanes of laneMask at p, whose term bits are in terms: each term by its next rarest byte,
// then whole, from its earliest lane.
__attribute__((target("avx2"))) void examineSetLanes(SetSearch& search, const uint8_t* p, __m256i terms,
                                                     uint32_t laneMask) {
  const ptrdiff_t q = p - search.haystack;
  for (int t = 0; t < search.set.count; t++) {
    const __m256i bit = _mm256_set1_epi8(static_cast<char>(1 << t));
    uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(terms, bit), bit))) &
                    laneMask;
    if (mask == 0) continue;
    const Literal& literal = search.set.literals[t];
    const ptrdiff_t second = q + literal.rare2 - literal.rare1;
    if (second >= 0 && second + 32 <= static_cast<ptrdiff_t>(search.length)) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(search.haystack + second));
      const __m256i rare2 = _mm256_set1_epi8(static_cast<char>(literal.bytes[literal.rare2]));
      mask &= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, rare2)));
    }
    for (; mask != 0; mask &= mask - 1) {
      const ptrdiff_t start = q + __builtin_ctz(mask) - literal.rare1;
      if (start < 0) continue;
      const size_t at = static_cast<size_t>(start);
      // The later lanes start later still.
      if (at > search.best || at + literal.length > search.length) break;
      if (!termAt(literal, search.haystack + at)) continue;
      if (at < search.best) search.best = at, search.bits = 0;
      search.bits |= 1u << t;
      break;
    }
  }
}

__attribute__((target("avx2"))) inline void examineSetRegister(SetSearch& search, const uint8_t* p, __m256i terms,
                                                               uint32_t laneMask) {
  const uint32_t lanes =
      ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(terms, _mm256_setzero_si256()))) & laneMask;
  if (lanes != 0) examineSetLanes(search, p, terms, lanes);
}

// The nibble tables of the three leading places, in registers.
struct PrefixTables {
  __m256i low0, high0, low1, high1, low2, high2;
};

// The bits of the terms whose nibble tables admit the byte of each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i admitted(__m256i bytes, __m256i low, __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

// For each lane, a bit for each term whose first three bytes stand there.
__attribute__((target("avx2"), always_inline)) inline __m256i prefixTermsAvx2(const uint8_t* p, const PrefixTables& t) {
  const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
  return _mm256_and_si256(_mm256_and_si256(admitted(b0, t.low0, t.high0), admitted(b1, t.low1, t.high1)),
                          admitted(b2, t.low2, t.high2));
}

// A set of terms whose rarest bytes are common in text: every place is looked up by its first three
// bytes in nibble tables, one bit per term, and only where a term's bit survives all three is it
// compared whole.
__attribute__((target("avx2"))) const uint8_t* findPrefixAvx2(const LiteralSet& set, const uint8_t* haystack,
                                                              size_t length, uint32_t* which) {
  constexpr size_t V = 32;
  if (length < set.shortest || length - set.shortest + 1 < 2 * V) return findAnyEach(set, haystack, length, which, findAvx2);
  const size_t starts = length - set.shortest + 1;
  const PrefixTables tables{_mm256_load_si256(reinterpret_cast<const __m256i*>(set.prefixLow[0])),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(set.prefixHigh[0])),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(set.prefixLow[1])),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(set.prefixHigh[1])),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(set.prefixLow[2])),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(set.prefixHigh[2]))};
  alignas(32) uint8_t buckets[V];
  const auto verify = [&](size_t s, uint32_t mask) -> const uint8_t* {
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = s + static_cast<size_t>(__builtin_ctz(mask));
      uint32_t found = 0;
      for (uint32_t terms = buckets[__builtin_ctz(mask)]; terms != 0; terms &= terms - 1) {
        const Literal& literal = set.literals[__builtin_ctz(terms)];
        if (at + literal.length <= length && termAt(literal, haystack + at)) found |= terms & -terms;
      }
      if (found != 0) {
        *which = found;
        return haystack + at;
      }
    }
    return nullptr;
  };
  // The starts whose three leading bytes lie in the text; a term shorter than that may start at the
  // last two places too, which are checked one by one.
  const size_t covered = starts < length - 2 ? starts : length - 2;
  size_t s = 0;
  for (; s + 2 * V <= covered; s += 2 * V) {
    const __m256i t0 = prefixTermsAvx2(haystack + s, tables);
    const __m256i t1 = prefixTermsAvx2(haystack + s + V, tables);
    const __m256i any = _mm256_or_si256(t0, t1);
    if (_mm256_testz_si256(any, any)) continue;
    const uint32_t m0 = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t0, _mm256_setzero_si256())));
    _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), t0);
    if (const uint8_t* found = verify(s, m0)) return found;
    const uint32_t m1 = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t1, _mm256_setzero_si256())));
    _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), t1);
    if (const uint8_t* found = verify(s + V, m1)) return found;
  }
  for (; s < covered; s += V) {
    const size_t t = s + V <= covered ? s : covered - V;
    const __m256i t0 = prefixTermsAvx2(haystack + t, tables);
    const uint32_t m0 = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t0, _mm256_setzero_si256()))) &
                        (~0u << (s - t));
    _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), t0);
    if (const uint8_t* found = verify(t, m0)) return found;
  }
  for (s = covered; s < starts; s++) {
    uint32_t found = 0;
    for (int i = 0; i < set.count; i++)
      if (s + set.literals[i].length <= length && termAt(set.literals[i], haystack + s)) found |= 1u << i;
    if (found != 0) {
      *which = found;
      return haystack + s;
    }
  }
  return nullptr;
}

// Walks every byte, in aligned groups of four registers, for the terms' rarest bytes. The first term
// found is not yet the earliest: a term whose rarest byte stands further in may start before it, so the
// walk goes on as far as the latest rarest byte of a term that would start there.
__attribute__((target("avx2"))) const uint8_t* findAnyAvx2(const LiteralSet& set, const uint8_t* haystack,
                                                           size_t length, uint32_t* which) {
  constexpr size_t V = 32;
  if (length < 8 * V) return findAnyEach(set, haystack, length, which, findAvx2);
  if (set.byPrefix) return findPrefixAvx2(set, haystack, length, which);
  const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(set.low));
  const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(set.high));
  SetSearch search{set, haystack, length, length, 0};
  const uint8_t* const end = haystack + length;
  const auto finished = [&](const uint8_t* p) {
    return search.best < length && static_cast<size_t>(p - haystack) > search.best + set.latestRare;
  };
  const uint8_t* p = haystack;
  examineSetRegister(search, p, rareTermsAvx2(p, low, high), ~0u);
  for (p = alignUp<V>(p + 1); p + 4 * V <= end && !finished(p); p += 4 * V) {
    _mm_prefetch(reinterpret_cast<const char*>(p) + 1024, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p) + 1024 + 64, _MM_HINT_T0);
    const __m256i t0 = rareTermsAvx2(p, low, high);
    const __m256i t1 = rareTermsAvx2(p + V, low, high);
    const __m256i t2 = rareTermsAvx2(p + 2 * V, low, high);
    const __m256i t3 = rareTermsAvx2(p + 3 * V, low, high);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(t0, t1), _mm256_or_si256(t2, t3));
    if (_mm256_testz_si256(any, any)) continue;
    examineSetRegister(search, p, t0, ~0u);
    examineSetRegister(search, p + V, t1, ~0u);
    examineSetRegister(search, p + 2 * V, t2, ~0u);
    examineSetRegister(search, p + 3 * V, t3, ~0u);
  }
  for (; p + V <= end && !finished(p); p += V) examineSetRegister(search, p, rareTermsAvx2(p, low, high), ~0u);
  if (p < end && !finished(p)) {
    const uint8_t* const tail = end - V;
    examineSetRegister(search, tail, rareTermsAvx2(tail, low, high), ~0u << (p - tail));
  }
  if (search.best == length) return nullptr;
  *which = search.bits;
  return haystack + search.best;
}

#endif

using FindFunction = const uint8_t* (*)(const Literal&, const uint8_t*, size_t);
using FindAnyFunction = const uint8_t* (*)(const LiteralSet&, const uint8_t*, size_t, uint32_t*);

struct Path {
  FindFunction find;
  FindAnyFunction findAny;
  int setCapacity;
};

Path pathFunctions(LiteralPath path) {
  switch (path) {
#ifdef MAILDIG_X86
    case LITERAL_AVX2: return {findAvx2, findAnyAvx2, MAX_LITERAL_SET};
    case LITERAL_SSE2: return {findSse2, findAnySse2, 1};
#endif
    default: return {findPortable, findAnyPortable, 1};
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

LiteralPath currentPath = bestPath();
Path current = pathFunctions(currentPath);

}  // namespace

bool setLiteralPath(LiteralPath path) {
  if (!processorHas(path)) return false;
  currentPath = path;
  current = pathFunctions(path);
  return true;
}

LiteralPath literalPath() { return currentPath; }

int literalSetCapacity() { return current.setCapacity; }

void prepareLiteral(const uint8_t* bytes, int length, Literal* literal) {
  memcpy(literal->bytes, bytes, static_cast<size_t>(length));
  literal->length = static_cast<uint8_t>(length);
  int rare1 = 0;
  for (int i = 1; i < length; i++)
    if (BYTE_RANKS.rank[bytes[i]] < BYTE_RANKS.rank[bytes[rare1]]) rare1 = i;
  int rare2 = rare1;
  for (int i = 0; i < length; i++)
    if (i != rare1 && (rare2 == rare1 || BYTE_RANKS.rank[bytes[i]] < BYTE_RANKS.rank[bytes[rare2]])) rare2 = i;
  literal->rare1 = static_cast<uint8_t>(rare1);
  literal->rare2 = static_cast<uint8_t>(rare2);
  literal->commonRare = BYTE_RANKS.rank[bytes[rare1]] > BYTE_RANKS.rank[static_cast<uint8_t>(COMMON_BYTES[COMMON_COUNT])];
}

void prepareLiteralSet(const Literal* const* literals, int count, LiteralSet* set) {
  set->count = count;
  set->shortest = MAX_LITERAL;
  set->latestRare = 0;
  memset(set->low, 0, sizeof set->low);
  memset(set->high, 0, sizeof set->high);
  memset(set->prefixLow, 0, sizeof set->prefixLow);
  memset(set->prefixHigh, 0, sizeof set->prefixHigh);
  set->byPrefix = false;
  for (int i = 0; i < count; i++) {
    const Literal& literal = *literals[i];
    set->literals[i] = literal;
    if (literal.length < set->shortest) set->shortest = literal.length;
    if (literal.rare1 > set->latestRare) set->latestRare = literal.rare1;
    // One term to a bit, so that a byte has a term's bit in both tables only when it is that term's
    // rarest byte; both 16-byte halves alike, as the lookup works within each half of the register.
    const uint8_t rare = literal.bytes[literal.rare1];
    const uint8_t bit = static_cast<uint8_t>(1 << i);
    set->low[rare & 15] |= bit;
    set->low[16 + (rare & 15)] |= bit;
    set->high[rare >> 4] |= bit;
    set->high[16 + (rare >> 4)] |= bit;
    // A place past the end of a short term takes any byte.
    for (int j = 0; j < 3; j++) {
      const bool past = j >= literal.length;
      const uint8_t byte = past ? 0 : literal.bytes[j];
      for (int n = 0; n < 16; n++) {
        if (past || (byte & 15) == n) set->prefixLow[j][n] |= bit, set->prefixLow[j][16 + n] |= bit;
        if (past || (byte >> 4) == n) set->prefixHigh[j][n] |= bit, set->prefixHigh[j][16 + n] |= bit;
      }
    }
    if (literal.commonRare) set->byPrefix = true;
  }
}

const uint8_t* findLiteral(const Literal& literal, const uint8_t* haystack, size_t length) {
  return current.find(literal, haystack, length);
}

const uint8_t* findAnyLiteral(const LiteralSet& set, const uint8_t* haystack, size_t length, uint32_t* which) {
  if (set.count == 1) {
    *which = 1;
    return current.find(set.literals[0], haystack, length);
  }
  return current.findAny(set, haystack, length, which);
}
