// The three libraries' compiled patterns, each matched by its fastest documented call: hs_scan in
// block mode, RE2::Match without submatches, pcre2_jit_match.
#include "regexengines.h"

#include <hs/hs.h>
#include <pcre2.h>
#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>

// Turns search patterns into matchers for one of three regex libraries, and separately pairs RE2's
// filter with the project's literal search. compileMatcher picks a class by library and number of
// patterns; the class passes the patterns through patternInForm, compiles them and owns the
// library's objects until destroyed. A matcher compiled for SWAPPED expects texts that went
// through swapLineEnds, because pattern and text must be swapped alike. FilteredMatcher stands
// apart: compile it, run findAtoms over a buffer, then call match with the atoms found in each
// text.
const char* libraryName(Library library) {
  switch (library) {
    case Library::VECTORSCAN: return "Vectorscan";
    case Library::RE2: return "RE2";
    case Library::PCRE2: return "PCRE2";
  }
  return "";
}

// One pass that tracks whether it is inside a bracket expression, where ^ and $ are ordinary
// members. For example ^ab$ becomes (?:^|\xE3)ab(?:$|\xE3) when REWRITTEN, stays ^ab$ when SWAPPED
// and becomes ab for PREFILTER.
std::string patternInForm(const std::string& pattern, Form form) {
  std::string out;
  bool inClass = false;
  size_t opened = 0;  // where the bracket expression's [ stands in out
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      // An escape is copied as a pair, so \$ or \[ neither gets rewritten nor opens a class; i++
      // skips the second character.
      out += pattern.substr(i++, 2);
    } else if (inClass) {
      // A ] right after the [ or [^ is a member; [:name:] holds no ] of its own.
      if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
        // Copying [:name:] whole keeps its ] from closing the class early: in [[:alpha:]$] the $
        // would otherwise be rewritten. Without a closing :] the rest of the pattern is copied as
        // it stands.
        const size_t close = pattern.find(":]", i + 2);
        const size_t to = close == std::string::npos ? pattern.size() : close + 2;
        out += pattern.substr(i, to - i);
        // One short of the target, since continue still runs the loop's ++i.
        i = to - 1;
        continue;
      }
      // The distance from opened counts what the class holds so far: 1 is just [, and 2 ending in
      // ^ is [^. So in []a] and [^]a] the first ] stays a member and the second closes.
      if (c == ']' && out.size() - opened > 1 && !(out.size() - opened == 2 && out.back() == '^')) inClass = false;
      out += c;
    } else if (c == '[') {
      inClass = true;
      opened = out.size();
      out += c;
    } else if (c == '^' || c == '$') {
      // PREFILTER takes neither branch, which is how the anchors get dropped. The \xE3 goes out as
      // a four-character escape for the library to decode, not as a raw byte.
      if (form == Form::REWRITTEN) out += c == '^' ? "(?:^|\\xE3)" : "(?:$|\\xE3)";
      if (form == Form::SWAPPED) out += c;
    } else if (form == Form::SWAPPED && (c == '\n' || c == '\xE3')) {
      out += c == '\n' ? '\xE3' : '\n';
    } else {
      out += c;
    }
  }
  return out;
}

// The length stays the same, so a position in the copy is also the position in the original. The
// swap is its own inverse: 41 E3 0A becomes 41 0A E3, and a second pass restores it.
void swapLineEnds(const uint8_t* text, size_t length, uint8_t* out) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    out[i] = c == 0xE3 ? 0x0A : c == 0x0A ? 0xE3 : c;
  }
}

namespace {

class VectorscanMatcher : public Matcher {
 public:
  // Both calls accept null, so this also cleans up after a compile that stopped halfway.
  ~VectorscanMatcher() override {
    hs_free_scratch(scratch_);
    hs_free_database(database_);
  }

  bool compile(const std::vector<std::string>& patterns, Form form, std::string* error) {
    std::vector<std::string> forms;
    for (const std::string& p : patterns) forms.push_back(patternInForm(p, form));
    std::vector<const char*> expressions;
    std::vector<unsigned> flags, ids;
    // One match of each pattern is enough to tell that a text matches; a prefilter pass wants all.
    const unsigned flag = form == Form::PREFILTER ? HS_FLAG_PREFILTER
                          : form == Form::SWAPPED ? HS_FLAG_SINGLEMATCH | HS_FLAG_MULTILINE
                                                  : HS_FLAG_SINGLEMATCH;
    for (const std::string& f : forms) {
      // The pointers are taken only once forms is complete; a push_back after this could move the
      // strings and leave them dangling.
      expressions.push_back(f.c_str());
      flags.push_back(flag);
      ids.push_back(static_cast<unsigned>(ids.size()));
    }
    hs_compile_error_t* failure = nullptr;
    if (hs_compile_multi(expressions.data(), flags.data(), ids.data(), static_cast<unsigned>(expressions.size()),
                         HS_MODE_BLOCK, nullptr, &database_, &failure) != HS_SUCCESS) {
      *error = failure->message;
      // The message belongs to the library's error object, so it is copied into *error before the
      // object is freed.
      hs_free_compile_error(failure);
      return false;
    }
    // Scratch is working memory that one scan at a time may use, so a matcher must not scan from
    // two threads at once.
    if (hs_alloc_scratch(database_, &scratch_) != HS_SUCCESS) {
      *error = "no scratch space";
      return false;
    }
    return true;
  }

  Outcome match(const uint8_t* text, size_t length) override {
    unsigned long long end = NONE;
    const hs_error_t result = hs_scan(database_, reinterpret_cast<const char*>(text), static_cast<unsigned>(length), 0,
                                      scratch_, stopAtFirst, &end);
    // stopAtFirst ends the scan on purpose, which hs_scan reports as HS_SCAN_TERMINATED; that
    // counts as success here.
    if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) return failed(result);
    return end != NONE ? Outcome::MATCH : Outcome::NO_MATCH;
  }

  // Vectorscan is asked only for ends, not starts, so this returns the last byte of the match that
  // ends first. The scan begins at buffer + from and its offsets are relative to that: with from
  // 100 and an end of 8, the result is 107.
  size_t locate(const uint8_t* buffer, size_t length, size_t from) override {
    unsigned long long end = NONE;
    const hs_error_t result = hs_scan(database_, reinterpret_cast<const char*>(buffer + from),
                                      static_cast<unsigned>(length - from), 0, scratch_, stopAtFirst, &end);
    if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) {
      failed(result);
      return from;
    }
    if (end == NONE) return length;
    // An end of 0 has no last byte, and subtracting 1 from it would wrap around.
    return from + (end == 0 ? 0 : static_cast<size_t>(end) - 1);
  }

  bool reportsEnds() const override { return true; }
  // Under PREFILTER each end is reported; the other forms set HS_FLAG_SINGLEMATCH, which limits
  // every pattern to one report. An error shows only in failure().
  void scanEnds(const uint8_t* buffer, size_t length, MatchEnd onEnd, void* context) override {
    Ends ends{onEnd, context};
    const hs_error_t result = hs_scan(database_, reinterpret_cast<const char*>(buffer), static_cast<unsigned>(length),
                                      0, scratch_, eachEnd, &ends);
    if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) failed(result);
  }

  std::string failure() const override { return failure_; }

 private:
  // Marks that no match was reported. No real end can equal it, since hs_scan takes a 32-bit
  // length.
  static constexpr unsigned long long NONE = ~0ull;
  struct Ends {
    MatchEnd onEnd;
    void* context;
  };

  // Matches are reported in order of their ends, so the first call has the earliest one; the
  // nonzero return stops the scan.
  static int stopAtFirst(unsigned, unsigned long long, unsigned long long to, unsigned, void* context) {
    *static_cast<unsigned long long*>(context) = to;
    return 1;
  }
  static int eachEnd(unsigned, unsigned long long, unsigned long long to, unsigned, void* context) {
    const Ends* ends = static_cast<const Ends*>(context);
    return ends->onEnd(to, ends->context);
  }
  // The text stays until the next error replaces it; a later successful scan does not clear it.
  Outcome failed(hs_error_t result) {
    failure_ = "hs_scan error " + std::to_string(result);
    return Outcome::GAVE_UP;
  }

  hs_database_t* database_ = nullptr;
  hs_scratch_t* scratch_ = nullptr;
  std::string failure_;
};

RE2::Options re2Options() {
  RE2::Options options;
  // Latin-1 makes each byte one character, so 0xE3 matches as itself rather than as part of a
  // UTF-8 sequence.
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

// (?m) where the line ends are swapped: RE2 has no option for it.
std::string re2Pattern(const std::string& pattern, Form form) {
  return (form == Form::SWAPPED ? "(?m)" : "") + patternInForm(pattern, form);
}

class Re2Matcher : public Matcher {
 public:
  // The constructor cannot report a bad pattern, so ok() must be checked before the first match.
  Re2Matcher(const std::string& pattern, Form form) : re_(re2Pattern(pattern, form), re2Options()) {}
  bool ok(std::string* error) const {
    if (!re_.ok()) *error = re_.error();
    return re_.ok();
  }

  Outcome match(const uint8_t* text, size_t length) override {
    // Asking for no submatches spares RE2 the work of finding where the match starts and ends.
    return re_.Match(piece(text, length), 0, length, RE2::UNANCHORED, nullptr, 0) ? Outcome::MATCH : Outcome::NO_MATCH;
  }

  size_t locate(const uint8_t* buffer, size_t length, size_t from) override {
    re2::StringPiece found;
    if (!re_.Match(piece(buffer, length), from, length, RE2::UNANCHORED, &found, 1)) return length;
    // found points into buffer itself, so the difference is already counted from the buffer's
    // start and from is not added.
    return static_cast<size_t>(reinterpret_cast<const uint8_t*>(found.data()) - buffer);
  }

 private:
  static re2::StringPiece piece(const uint8_t* text, size_t length) {
    return re2::StringPiece(reinterpret_cast<const char*>(text), length);
  }
  RE2 re_;
};

class Re2SetMatcher : public Matcher {
 public:
  explicit Re2SetMatcher() : set_(re2Options(), RE2::UNANCHORED) {}
  // RE2::Set demands this order: every Add before Compile, and Compile before any Match. Add
  // returns a negative index for a pattern it cannot parse and fills *error.
  bool compile(const std::vector<std::string>& patterns, Form form, std::string* error) {
    for (const std::string& p : patterns) {
      if (set_.Add(re2Pattern(p, form), error) < 0) return false;
    }
    if (!set_.Compile()) {
      *error = "RE2::Set::Compile failed";
      return false;
    }
    return true;
  }

  Outcome match(const uint8_t* text, size_t length) override {
    return set_.Match(re2::StringPiece(reinterpret_cast<const char*>(text), length), nullptr) ? Outcome::MATCH
                                                                                             : Outcome::NO_MATCH;
  }
  bool locates() const override { return false; }
  // Callers ask locates() first; returning from is the same answer as giving up.
  size_t locate(const uint8_t*, size_t, size_t from) override { return from; }

 private:
  RE2::Set set_;
};

class Pcre2Matcher : public Matcher {
 public:
  ~Pcre2Matcher() override {
    pcre2_match_data_free(data_);
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(stack_);
    pcre2_code_free(code_);
  }

  bool compile(const std::string& pattern, Form form, std::string* error) {
    // $ at the end of the text alone, as for RE2, not before a last line feed too.
    const uint32_t options = form == Form::SWAPPED ? PCRE2_MULTILINE : form == Form::REWRITTEN ? PCRE2_DOLLAR_ENDONLY : 0;
    const std::string text = patternInForm(pattern, form);
    int code = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &code, &offset, nullptr);
    // pcre2_jit_match needs JIT code and has no interpreter to fall back on, so a failed JIT
    // compile fails the whole. code holds the error of whichever step failed, and message() takes
    // both kinds.
    if (code_ == nullptr || (code = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE)) != 0) {
      *error = message(code);
      return false;
    }
    // The default match limit; a JIT stack of up to 1 MiB, where the default is 32 KiB.
    data_ = pcre2_match_data_create(1, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    stack_ = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    // With a null callback, PCRE2 takes the last argument as the stack itself. Each matcher has a
    // single stack and match data block, so it serves one match at a time.
    pcre2_jit_stack_assign(context_, nullptr, stack_);
    return true;
  }

  Outcome match(const uint8_t* text, size_t length) override {
    const int result = pcre2_jit_match(code_, text, length, 0, 0, data_, context_);
    // 0 is a match too: it means the pattern has more groups than the one offset pair in data_ can
    // hold.
    if (result >= 0) return Outcome::MATCH;
    if (result == PCRE2_ERROR_NOMATCH) return Outcome::NO_MATCH;
    // Reached for errors such as the match limit or the JIT stack running out, where it is unknown
    // whether the text matches.
    failure_ = message(result);
    return Outcome::GAVE_UP;
  }

  size_t locate(const uint8_t* buffer, size_t length, size_t from) override {
    // The whole buffer is passed with a start offset, so lookbehind can see bytes before from, and
    // the resulting offsets count from the buffer's start.
    const int result = pcre2_jit_match(code_, buffer, length, from, 0, data_, context_);
    if (result >= 0) return pcre2_get_ovector_pointer(data_)[0];
    if (result == PCRE2_ERROR_NOMATCH) return length;
    failure_ = message(result);
    return from;
  }

  std::string failure() const override { return failure_; }

 private:
  static std::string message(int code) {
    PCRE2_UCHAR text[256];
    pcre2_get_error_message(code, text, sizeof text);
    return reinterpret_cast<const char*>(text);
  }

  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
  std::string failure_;
};

}  // namespace

// patterns must not be empty, as the RE2 and PCRE2 cases read patterns[0]. When compiling fails,
// the half-built matcher is destroyed on return and frees what it had allocated.
std::unique_ptr<Matcher> compileMatcher(Library library, const std::vector<std::string>& patterns, Form form,
                                        std::string* error) {
  switch (library) {
    case Library::VECTORSCAN: {
      auto m = std::make_unique<VectorscanMatcher>();
      return m->compile(patterns, form, error) ? std::move(m) : nullptr;
    }
    case Library::RE2: {
      // A single pattern gets a plain RE2, which can locate its matches; a set can only say
      // whether one matches.
      if (patterns.size() > 1) {
        auto m = std::make_unique<Re2SetMatcher>();
        return m->compile(patterns, form, error) ? std::move(m) : nullptr;
      }
      auto m = std::make_unique<Re2Matcher>(patterns[0], form);
      return m->ok(error) ? std::move(m) : nullptr;
    }
    case Library::PCRE2: {
      if (patterns.size() > 1) {
        *error = "PCRE2 has no set of patterns";
        return nullptr;
      }
      auto m = std::make_unique<Pcre2Matcher>();
      return m->compile(patterns[0], form, error) ? std::move(m) : nullptr;
    }
  }
  return nullptr;
}

uint32_t pcre2MatchLimit() {
  uint32_t limit = 0;
  pcre2_config(PCRE2_CONFIG_MATCHLIMIT, &limit);
  return limit;
}

// Defined here because the header only forward-declares FilteredRE2, and the unique_ptr needs the
// complete type to delete it.
FilteredMatcher::FilteredMatcher() = default;
FilteredMatcher::~FilteredMatcher() = default;

// Meant to be called once per object, since groups_ and groupFirst_ are appended to and not
// cleared.
bool FilteredMatcher::compile(const std::vector<std::string>& patterns, std::string* error) {
  // Atoms of three bytes at least: shorter ones stand in too many texts to filter any.
  filtered_ = std::make_unique<re2::FilteredRE2>(3);
  for (const std::string& p : patterns) {
    int id = 0;
    if (filtered_->Add(patternInForm(p, Form::REWRITTEN), re2Options(), &id) != RE2::NoError) {
      *error = "FilteredRE2 cannot take " + p;
      return false;
    }
  }
  // Fills atoms_; an atom's index there is the number that findAtoms reports and match takes.
  filtered_->Compile(&atoms_);
  // With no atoms a pattern passes every filter; with some, every pattern has its own (one pattern
  // here, or a set of words).
  filters_ = !atoms_.empty();
  // Sized up front, so the pointers into it that are gathered for each group stay valid.
  std::vector<Literal> literals(atoms_.size());
  for (size_t i = 0; i < atoms_.size(); ++i) {
    // A longer atom's first bytes stand wherever the atom does.
    const int length = std::min<int>(static_cast<int>(atoms_[i].size()), MAX_LITERAL);
    // A shortened atom may be found where its remaining bytes do not follow. That costs at most a
    // needless try, because the pattern itself still decides.
    prepareLiteral(reinterpret_cast<const uint8_t*>(atoms_[i].data()), length, true, &literals[i]);
  }
  // Cuts the atoms into runs of at most MAX_LITERAL_SET. With a limit of 8, say, 20 atoms would
  // give groups of 8, 8 and 4, whose first atoms are 0, 8 and 16.
  for (size_t first = 0; first < literals.size(); first += MAX_LITERAL_SET) {
    const int count = static_cast<int>(std::min<size_t>(MAX_LITERAL_SET, literals.size() - first));
    const Literal* group[MAX_LITERAL_SET];
    for (int k = 0; k < count; ++k) group[k] = &literals[first + static_cast<size_t>(k)];
    groups_.emplace_back();
    prepareLiteralSet(group, count, &groups_.back());
    groupFirst_.push_back(static_cast<int>(first));
  }
  return true;
}

// Goes over the buffer once per group, so positions rise within a group but start again with the
// next; callers must not expect them sorted overall.
void FilteredMatcher::findAtoms(const uint8_t* buffer, size_t length, void (*found)(size_t, int, void*),
                                void* context) const {
  for (size_t g = 0; g < groups_.size(); ++g) {
    for (size_t at = 0; at < length;) {
      uint32_t which = 0;
      const uint8_t* hit = findAnyLiteral(groups_[g], buffer + at, length - at, &which);
      if (hit == nullptr) break;
      const size_t position = static_cast<size_t>(hit - buffer);
      for (int k = 0; k < groups_[g].count; ++k) {
        // Bit k of which stands for the group's k-th atom, and several can start at one place:
        // with a first atom of 16, bits 0 and 2 report atoms 16 and 18.
        if (which & (1u << k)) found(position, groupFirst_[g] + k, context);
      }
      // Moves on by one byte, not by the atom's length, so overlapping atoms are found too.
      at = position + 1;
    }
  }
}

// FirstMatch tries only patterns whose atom requirements are met and returns an index, or -1 for
// none. An atom left out of the list can therefore lose a match.
bool FilteredMatcher::match(const uint8_t* text, size_t length, const std::vector<int>& atoms) const {
  return filtered_->FirstMatch(re2::StringPiece(reinterpret_cast<const char*>(text), length), atoms) >= 0;
}
