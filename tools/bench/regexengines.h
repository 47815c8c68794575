// The regular-expression libraries that regexcandidates measures, behind one interface: Vectorscan
// (the portable fork of Hyperscan), RE2 (with RE2::Set and FilteredRE2) and PCRE2 with its JIT. Every
// pattern is read as bytes (RE2 in Latin-1), letter case mattering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/literal.h"

namespace re2 {
class FilteredRE2;
}

enum class Library : uint8_t { VECTORSCAN, RE2, PCRE2 };
const char* libraryName(Library library);

// How ^ and $ meet the texts' line ends, 0xE3, which none of the libraries can be told is one.
enum class Form : uint8_t {
  REWRITTEN,  // ^ as (?:^|\xE3) and $ as (?:$|\xE3): the same matches or none, the text untouched
  SWAPPED,    // multiline mode, on a copy of the text with 0xE3 and 0x0A swapped (swapLineEnds)
  PREFILTER,  // ^ and $ dropped, for a whole-buffer pass over headers and texts; Vectorscan's
              // HS_FLAG_PREFILTER, which may match more than the pattern does
};

// The pattern in the form: every ^ and $ outside a bracket expression rewritten or dropped; for
// SWAPPED, its own bytes 0xE3 and 0x0A swapped.
std::string patternInForm(const std::string& pattern, Form form);

// Copies text with 0xE3 and 0x0A swapped into out, which holds at least length bytes.
void swapLineEnds(const uint8_t* text, size_t length, uint8_t* out);

enum class Outcome : uint8_t { NO_MATCH, MATCH, GAVE_UP };

// Called for each end of a match that Vectorscan reports, in order; nonzero stops the scan.
using MatchEnd = int (*)(uint64_t end, void* context);

// One library's compiled pattern, or set of patterns, and the state to match it with.
class Matcher {
 public:
  virtual ~Matcher() = default;
  // Whether the pattern matches somewhere in text[0, length).
  virtual Outcome match(const uint8_t* text, size_t length) = 0;
  // Whether locate() can be called: a set of RE2 reports no places.
  virtual bool locates() const { return true; }
  // A place p in buffer[from, length), in a match, such that no match lies wholly in [from, p):
  // the start of the leftmost match, or the last byte of the match that ends first; length when
  // there is none; from when the library gave up.
  virtual size_t locate(const uint8_t* buffer, size_t length, size_t from) = 0;
  // Vectorscan alone: every end of a match in buffer[0, length), handed to onEnd.
  virtual bool reportsEnds() const { return false; }
  virtual void scanEnds(const uint8_t*, size_t, MatchEnd, void*) {}
  // Why the last match or locate gave up, "" when none did.
  virtual std::string failure() const { return ""; }
};

// The patterns in the form, compiled for the library: several make a set (Vectorscan's database of
// many patterns, RE2::Set), which PCRE2 lacks. nullptr, with *error saying why, when it cannot.
std::unique_ptr<Matcher> compileMatcher(Library library, const std::vector<std::string>& patterns, Form form,
                                        std::string* error);

// PCRE2's default match limit, which every match here keeps.
uint32_t pcre2MatchLimit();

// FilteredRE2 over the REWRITTEN patterns: the atoms, literals of which a text must hold some for a
// pattern to match there, are found by the project's literal search without regard to case, and the
// patterns matched only in the texts that hold them.
class FilteredMatcher {
 public:
  FilteredMatcher();
  ~FilteredMatcher();
  bool compile(const std::vector<std::string>& patterns, std::string* error);

  // False when some pattern has no atoms, so that every text must be matched.
  bool filters() const { return filters_; }
  size_t atomCount() const { return atoms_.size(); }
  // Calls found(position, atom, context) for every place in buffer[0, length) where an atom starts.
  void findAtoms(const uint8_t* buffer, size_t length, void (*found)(size_t, int, void*), void* context) const;
  // Whether a pattern matches in the text, which holds these atoms and no others.
  bool match(const uint8_t* text, size_t length, const std::vector<int>& atoms) const;

 private:
  std::unique_ptr<re2::FilteredRE2> filtered_;
  std::vector<std::string> atoms_;
  bool filters_ = false;
  // The atoms in groups that one pass of a set search finds, and the index of each group's first atom.
  std::vector<LiteralSet> groups_;
  std::vector<int> groupFirst_;
};
