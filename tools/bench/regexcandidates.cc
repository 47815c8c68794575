// regexcandidates: the regular-expression libraries that maildig-search could take for its -E terms,
// measured on a message file: each message's text matched alone, a whole-buffer pass over chunks and
// then the candidates alone, the patterns' compile times and the cost of a call on a tiny text, with
// the libraries' answers checked against each other. Prints tab-separated lines for run-regex-bench.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/helpoutput.h"
#include "messagetexts.h"
#include "qwk/recordrule.h"
#include "regexengines.h"

namespace {

// Times several ways of finding the messages that match a pattern and compares what they find. For
// each case main calls Measure::run, which compiles the patterns per library and hands each search
// method to Measure::search; that fills a Found, prints its line and compares the outcomes with
// those of the case's first search. The chunk passes merely nominate texts, by a match or an atom
// found in raw file bytes, and the exact matcher then decides on the text alone. They rely on the
// records lying in file order.
constexpr uint64_t SEED = 1994;
constexpr int WORDS = 1000;
constexpr uint64_t CHUNK = 256 * 1024;       // what a whole-buffer pass takes at once, as the scan does
constexpr size_t SYNTHETIC = 60 * 1024;      // the line of the pathological texts
constexpr int CALLS = 100000;                // calls timed for the cost of one
constexpr double BUDGET = 15000;             // milliseconds a run of a search may take on the whole file

const char* const PROGRAM = "regexcandidates";

const char* const HELP =
    "Usage: regexcandidates [OPTION]... MESSAGE-FILE\n"
    "Measures Vectorscan, RE2 and PCRE2 on the message file: the time to find the messages whose text\n"
    "matches each pattern, matched one text at a time and after a whole-buffer pass over chunks of\n"
    "256 KiB, the compile time, the cost of one call, and the pathological patterns on 60 KiB lines;\n"
    "checks that every library finds the same messages. Prints tab-separated lines.\n"
    "\n"
    "  -r, --runs=N        time every measure N times and give the median (default 5)\n"
    "  -w, --words=FILE    add the case of the words in FILE, one a line, as one alternation and as a set\n"
    "      --pick-words    print 1000 words of 4 to 12 letters chosen by a fixed seed among those that\n"
    "                      the file's texts hold, and exit\n"
    "      --help          display this help and exit\n"
    "      --version       output version information and exit\n"
    "\n"
    "Exit status is 0 when the libraries agree, 1 when they differ, 2 if an error occurred.\n";

// One line of questioning put to all the libraries. The name is the key that ties the output lines
// of a case together, so it should be unique and hold no tab.
struct Case {
  std::string name;
  std::vector<std::string> patterns;  // several: a set
  bool pathological;                  // timed on the synthetic lines too
};

// The two pathological patterns can split a run of equal letters in very many ways, which a
// backtracking matcher may try one after another before it reports no match.
std::vector<Case> fixedCases() {
  return {
      {"Fido[a-z]+", {"Fido[a-z]+"}, false},
      {"[0-9]+ baud", {"[0-9]+ baud"}, false},
      {"[0-9]{3}-[0-9]{4}", {"[0-9]{3}-[0-9]{4}"}, false},
      {"[A-Z][A-Z]+[0-9]", {"[A-Z][A-Z]+[0-9]"}, false},
      {"(a+)+$", {"(a+)+$"}, true},
      {"(x|x|x)*y", {"(x|x|x)*y"}, true},
      {"[\\x00-\\xff]", {"[\\x00-\\xff]"}, false},
      {"^From:", {"^From:"}, false},
  };
}

// Decided by effect, not by parsing: a pattern that the rewriting leaves as it was counts as free
// of anchors, and runLibrary then skips the search with swapped line ends.
bool anchored(const Case& c) {
  for (const std::string& p : c.patterns) {
    if (patternInForm(p, Form::REWRITTEN) != p) return true;
  }
  return false;
}

// The steady clock does not jump when the system time is set. Its zero point is arbitrary, so only
// the difference of two calls means anything.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double median, least, most;  // in milliseconds
};

// Needs at least one run. An even number of runs has no middle one, so the two nearest are
// averaged: 3, 9, 4 and 5 ms sort to 3, 4, 5, 9 and give a median of 4.5, a least of 3 and a most
// of 9. The work is repeated on the same data, so it must clear its own earlier results.
template <typename Work>
Timing timeRuns(int runs, Work&& work) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const double started = seconds();
    work();
    times.push_back((seconds() - started) * 1000);
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return {n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, times.front(), times.back()};
}

// What a search of the file's first `count` records found: each record's outcome, and how many texts
// it matched exactly.
struct Found {
  // The searches read and fill only this many entries, while `outcomes` has room for all records;
  // so `search` can probe with a small count and then raise it.
  size_t count;
  std::vector<Outcome> outcomes;
  size_t candidates = 0;
};

void perMessage(const MessageFile& file, Matcher& exact, Found& found) {
  // Without a prefilter each text goes to the exact matcher, so all of them count as candidates.
  for (size_t i = 0; i < found.count; ++i) found.outcomes[i] = exact.match(file.text(i), file.records()[i].textLength);
  found.candidates = found.count;
}

void perMessageSwapped(const MessageFile& file, Matcher& swapped, Found& found) {
  static uint8_t copy[MESSAGE_TEXT_SIZE];
  for (size_t i = 0; i < found.count; ++i) {
    // The copy is made inside the timed work, so this search's time includes the swapping that
    // main also measures by itself. The buffer is shared by all texts and must be matched before
    // the next one overwrites it.
    swapLineEnds(file.text(i), file.records()[i].textLength, copy);
    found.outcomes[i] = swapped.match(copy, file.records()[i].textLength);
  }
  found.candidates = found.count;
}

// Every chunk searched whole for the first place of a match from a position on; the text it falls in
// matched exactly, and the search taken up again after that record.
void wholeChunks(const MessageFile& file, Matcher& prefilter, Matcher& exact, Found& found) {
  const std::vector<MessageRecord>& records = file.records();
  // The same Found serves the probe and each timed run, and below only nominated texts are
  // written, so an outcome left from an earlier run would otherwise survive.
  std::fill(found.outcomes.begin(), found.outcomes.begin() + static_cast<ptrdiff_t>(found.count), Outcome::NO_MATCH);
  found.candidates = 0;
  for (size_t first = 0, last; first < found.count; first = last) {
    // While probing, `count` may fall in the middle of a chunk; the chunk is then cut short so
    // that no record beyond it is searched.
    last = std::min(chunkEnd(records, first, CHUNK), found.count);
    const uint64_t base = records[first].start;
    const size_t length = records[last - 1].end - base;
    size_t r = first;
    for (size_t from = 0; from < length;) {
      const size_t place = prefilter.locate(file.bytes() + base, length, from);
      if (place >= length) break;
      // `place` is below `length`, so `at` lies before the end of the chunk's last record and the
      // walk below stops inside the chunk. `r` never has to go back, because each search starts
      // further on.
      const uint64_t at = base + place;
      while (records[r].end <= at) ++r;
      // The place is in a header, which is no part of the text. The search resumes at the text's
      // first byte rather than at the next record, or a match in the text itself would be missed.
      if (at < records[r].textStart()) {
        from = records[r].textStart() - base;
        continue;
      }
      // A place behind the text's first NUL fails this test and nominates nothing. For the others
      // the exact matcher sees the text cut to its own length, so a match that ran on into the
      // next record does not count by itself.
      if (at < records[r].textEnd()) {
        found.outcomes[r] = exact.match(file.text(r), records[r].textLength);
        ++found.candidates;
      }
      // One exact match settles the text whatever its outcome, so further places in it are skipped
      // and a text is counted once at most.
      from = records[r].end - base;
    }
  }
}

// Vectorscan's own design for the pass: every end of a match in the chunk reported, each text that
// one falls in a candidate.
struct Ends {
  const std::vector<MessageRecord>* records;
  uint64_t base;
  // Moves forward only, so the ends must be reported in ascending order.
  size_t record;
  std::vector<uint32_t>* candidates;
};

int onEnd(uint64_t end, void* context) {
  Ends& ends = *static_cast<Ends*>(context);
  // An end is the offset after the last byte matched, so the byte before it decides which record
  // it belongs to. With base 1000, an end of 200 means byte 1199; at 1200 a match that closes one
  // record would be charged to the next. An end of 0 has no byte before it and stays at the base.
  const uint64_t at = ends.base + (end == 0 ? 0 : end - 1);
  const std::vector<MessageRecord>& records = *ends.records;
  while (records[ends.record].end <= at) ++ends.record;
  const MessageRecord& r = records[ends.record];
  // Ends in the same text come one after another, so comparing with the last candidate is enough
  // to keep the list free of duplicates.
  if (at >= r.textStart() && at < r.textEnd() && (ends.candidates->empty() || ends.candidates->back() != ends.record)) {
    ends.candidates->push_back(static_cast<uint32_t>(ends.record));
  }
  return 0;
}

void everyEnd(const MessageFile& file, Matcher& prefilter, Matcher& exact, Found& found) {
  const std::vector<MessageRecord>& records = file.records();
  std::fill(found.outcomes.begin(), found.outcomes.begin() + static_cast<ptrdiff_t>(found.count), Outcome::NO_MATCH);
  found.candidates = 0;
  std::vector<uint32_t> candidates;
  for (size_t first = 0, last; first < found.count; first = last) {
    last = std::min(chunkEnd(records, first, CHUNK), found.count);
    candidates.clear();
    Ends ends{&records, records[first].start, first, &candidates};
    // The scan runs to the end of the chunk before any exact match starts, so `candidates` is
    // complete, in record order, when the loop below reads it.
    prefilter.scanEnds(file.bytes() + ends.base, records[last - 1].end - ends.base, onEnd, &ends);
    for (uint32_t r : candidates) found.outcomes[r] = exact.match(file.text(r), records[r].textLength);
    found.candidates += candidates.size();
  }
}

// FilteredRE2: the atoms found in a whole chunk, then each text that holds some matched with them.
struct Atoms {
  const std::vector<MessageRecord>* records;
  uint64_t base;
  size_t first, last;
  // May hold the same pair several times and in any order; filteredChunks sorts and thins it.
  std::vector<std::pair<uint32_t, int>>* hits;  // by record, its atoms
};

void onAtom(size_t position, int atom, void* context) {
  Atoms& atoms = *static_cast<Atoms*>(context);
  const uint64_t at = atoms.base + position;
  const auto begin = atoms.records->begin() + static_cast<ptrdiff_t>(atoms.first);
  const auto end = atoms.records->begin() + static_cast<ptrdiff_t>(atoms.last);
  // Finds the first record that ends after `at`. With ends at 1000 and 2000, position 1000 belongs
  // to the second record. A binary search per hit, unlike the forward walk in onEnd, needs no
  // order among the hits.
  const auto r = std::upper_bound(begin, end, at, [](uint64_t a, const MessageRecord& m) { return a < m.end; });
  if (r != end && at >= r->textStart() && at < r->textEnd()) {
    atoms.hits->emplace_back(static_cast<uint32_t>(r - atoms.records->begin()), atom);
  }
}

void filteredChunks(const MessageFile& file, const FilteredMatcher& filtered, Found& found) {
  const std::vector<MessageRecord>& records = file.records();
  std::fill(found.outcomes.begin(), found.outcomes.begin() + static_cast<ptrdiff_t>(found.count), Outcome::NO_MATCH);
  found.candidates = 0;
  std::vector<std::pair<uint32_t, int>> hits;
  std::vector<int> held;
  // With no atoms to filter by, each text is matched directly with an empty atom list, and the
  // candidates are all the texts.
  if (!filtered.filters()) {
    for (size_t i = 0; i < found.count; ++i) {
      found.outcomes[i] = filtered.match(file.text(i), records[i].textLength, held) ? Outcome::MATCH : Outcome::NO_MATCH;
    }
    found.candidates = found.count;
    return;
  }
  for (size_t first = 0, last; first < found.count; first = last) {
    last = std::min(chunkEnd(records, first, CHUNK), found.count);
    hits.clear();
    Atoms atoms{&records, records[first].start, first, last, &hits};
    filtered.findAtoms(file.bytes() + atoms.base, records[last - 1].end - atoms.base, onAtom, &atoms);
    // Sorting by record and then by atom brings the atoms of one text together, and lets `unique`
    // drop an atom that occurs in it more than once.
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    for (size_t h = 0; h < hits.size();) {
      const uint32_t r = hits[h].first;
      held.clear();
      // Takes the whole run of one record and leaves `h` at the next: hits (4,1), (4,7), (9,1)
      // give record 4 the atoms 1 and 7, then record 9 the atom 1.
      for (; h < hits.size() && hits[h].first == r; ++h) held.push_back(hits[h].second);
      found.outcomes[r] = filtered.match(file.text(r), records[r].textLength, held) ? Outcome::MATCH : Outcome::NO_MATCH;
      ++found.candidates;
    }
  }
}

// Makes a text fit one field of a tab-separated line: no tab, line feed or other control byte gets
// through. The bytes 41 E3 09 become A\n\x09. A backslash is written as \x5C, so it cannot be
// taken for the start of an escape.
std::string shown(const uint8_t* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    if (c == 0xE3) {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const char* outcomeName(Outcome o) { return o == Outcome::MATCH ? "match" : o == Outcome::NO_MATCH ? "no match" : "gave up"; }

// Runs the cases one after another and keeps the verdict over all of them. It holds a reference to
// the file, which must outlive it.
class Measure {
 public:
  Measure(const MessageFile& file, int runs) : file_(file), runs_(runs) {}
  bool agreed() const { return agreed_; }

  void run(const Case& c) {
    std::printf("case\t%s\t%d\t%s\n", c.name.c_str(), c.patterns.size() > 1 ? 1 : 0,
                c.patterns.size() > 1 ? "" : c.patterns[0].c_str());
    // Each case has a reference of its own. Emptying it makes the next search, normally
    // Vectorscan's per-message one, the reference for the rest; if that library cannot compile the
    // case, the next one's takes its place.
    reference_.clear();
    for (Library library : {Library::VECTORSCAN, Library::RE2, Library::PCRE2}) runLibrary(c, library);
    if (c.patterns.size() == 1) runFiltered(c);
  }

  // The pathological cases on lines of 60 KiB: one call each, several times.
  void runSynthetic(const Case& c) {
    const std::string xs(SYNTHETIC, 'x');
    // None of the pairs of text and pathological pattern can match: neither text holds a y, the
    // first holds no a, and the closing x keeps the run of a from reaching the end. A matcher must
    // therefore exhaust its attempts.
    const std::string as = std::string(SYNTHETIC - 1, 'a') + "x";
    for (Library library : {Library::VECTORSCAN, Library::RE2, Library::PCRE2}) {
      std::string error;
      auto exact = compileMatcher(library, c.patterns, Form::REWRITTEN, &error);
      // Nothing is printed here, since runLibrary has already reported this library as unavailable
      // for the case.
      if (exact == nullptr) continue;
      const std::pair<const char*, const std::string*> texts[] = {{"60 KiB of x", &xs}, {"60 KiB of a, then x", &as}};
      for (const auto& [name, text] : texts) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text->data());
        const size_t length = text->size();
        Outcome outcome = Outcome::NO_MATCH;
        const Timing t = timeRuns(runs_, [&] { outcome = exact->match(bytes, length); });
        std::printf("synthetic\t%s\t%s\t%s\t%.4f\t%.4f\t%.4f\t%s\n", c.name.c_str(), libraryName(library), name, t.median,
                    t.least, t.most, outcome == Outcome::GAVE_UP ? exact->failure().c_str() : outcomeName(outcome));
      }
    }
  }

 private:
  // The exact matcher is needed by each search below, so failing to compile it ends the library's
  // part in the case. Failing to compile the swapped or the prefilter form merely leaves out the
  // searches that use it.
  void runLibrary(const Case& c, Library library) {
    const char* name = libraryName(library);
    std::string error;
    auto exact = compileMatcher(library, c.patterns, Form::REWRITTEN, &error);
    if (exact == nullptr) {
      std::printf("unavailable\t%s\t%s\t%s\n", c.name.c_str(), name, error.c_str());
      return;
    }
    timeCompile(c, name, "exact", [&] { return compileMatcher(library, c.patterns, Form::REWRITTEN, &error) != nullptr; });
    timeCalls(c, name, *exact);
    search(c, name, "per message", [&](Found& f) { perMessage(file_, *exact, f); });
    if (anchored(c)) {
      auto swapped = compileMatcher(library, c.patterns, Form::SWAPPED, &error);
      if (swapped != nullptr) search(c, name, "per message, line ends swapped", [&](Found& f) { perMessageSwapped(file_, *swapped, f); });
    }
    auto prefilter = compileMatcher(library, c.patterns, Form::PREFILTER, &error);
    if (prefilter == nullptr || !prefilter->locates()) return;
    timeCompile(c, name, "prefilter", [&] { return compileMatcher(library, c.patterns, Form::PREFILTER, &error) != nullptr; });
    search(c, name, "whole chunks, first match, then the candidates",
           [&](Found& f) { wholeChunks(file_, *prefilter, *exact, f); });
    if (prefilter->reportsEnds()) {
      search(c, name, "whole chunks, every match end, then the candidates",
             [&](Found& f) { everyEnd(file_, *prefilter, *exact, f); });
    }
  }

  void runFiltered(const Case& c) {
    FilteredMatcher filtered;
    std::string error;
    if (!filtered.compile(c.patterns, &error)) {
      std::printf("unavailable\t%s\tFilteredRE2\t%s\n", c.name.c_str(), error.c_str());
      return;
    }
    // Each run compiles into a fresh object, so the one used by the search below stays untouched.
    timeCompile(c, "FilteredRE2", "exact", [&] {
      FilteredMatcher again;
      return again.compile(c.patterns, &error);
    });
    std::printf("atoms\t%s\t%zu\n", c.name.c_str(), filtered.atomCount());
    search(c, "FilteredRE2", "atoms in whole chunks, then the texts holding them",
           [&](Found& f) { filteredChunks(file_, filtered, f); });
  }

  template <typename Compile>
  void timeCompile(const Case& c, const char* library, const char* form, Compile&& compile) {
    // Compiles are timed at least five times: --runs=1 still gives a median of five, --runs=9 one
    // of nine.
    const Timing t = timeRuns(std::max(runs_, 5), compile);
    std::printf("compile\t%s\t%s\t%s\t%.4f\t%.4f\t%.4f\n", c.name.c_str(), library, form, t.median, t.least, t.most);
  }

  void timeCalls(const Case& c, const char* library, Matcher& exact) {
    static const uint8_t tiny[] = "abc def\xE3";
    double perCall[2];
    for (int k = 0; k < 2; ++k) {
      // The empty text shows the bare cost of a call, the 8-byte one a call with a little
      // matching. The array's closing NUL is left out of the length.
      const size_t length = k == 0 ? 0 : sizeof tiny - 1;
      const Timing t = timeRuns(runs_, [&] {
        for (int i = 0; i < CALLS; ++i) exact.match(tiny, length);
      });
      // From milliseconds for all the calls to nanoseconds for one: 5 ms is 5,000,000 ns, over
      // 100,000 calls 50 ns each.
      perCall[k] = t.median * 1e6 / CALLS;
    }
    std::printf("call\t%s\t%s\t%.1f\t%.1f\n", c.name.c_str(), library, perCall[0], perCall[1]);
  }

  // A search whose first 64th of the file projects a run of more than BUDGET is measured on the file's
  // first records alone, as many as a run of BUDGET takes; the line gives the bytes they hold.
  template <typename Work>
  void search(const Case& c, const char* library, const char* method, Work&& work) {
    const size_t all = file_.records().size();
    Found found{std::max<size_t>(1, all / 64), std::vector<Outcome>(all, Outcome::NO_MATCH)};
    const double probe = timeRuns(1, [&] { work(found); }).median * 64;
    // With 450,000 records the probe takes 7,031. If it needs 500 ms, the projection is 32,000 ms,
    // over the budget, so the timed runs take 450,000 * 15,000 / 32,000 = 210,937 records.
    found.count = probe <= BUDGET ? all : std::min(all, static_cast<size_t>(static_cast<double>(all) * BUDGET / probe));
    const Timing t = timeRuns(runs_, [&] { work(found); });
    size_t matches = 0, gaveUp = 0;
    for (size_t i = 0; i < found.count; ++i) {
      matches += found.outcomes[i] == Outcome::MATCH;
      gaveUp += found.outcomes[i] == Outcome::GAVE_UP;
    }
    std::printf("search\t%s\t%s\t%s\t%.2f\t%.2f\t%.2f\t%zu\t%zu\t%zu\t%llu\n", c.name.c_str(), library, method,
                t.median, t.least, t.most, matches, found.candidates, gaveUp,
                static_cast<unsigned long long>(file_.records()[found.count - 1].end));
    if (reference_.empty()) {
      reference_ = found.outcomes;
      referenceName_ = std::string(library) + ", " + method;
      return;
    }
    compare(c, std::string(library) + ", " + method, found);
  }

  // A gave-up answer is no difference of meaning, and is counted on the search's own line.
  void compare(const Case& c, const std::string& name, const Found& found) {
    const std::vector<Outcome>& outcomes = found.outcomes;
    size_t differ = 0, example = 0;
    for (size_t i = 0; i < found.count; ++i) {
      if (outcomes[i] == Outcome::GAVE_UP || reference_[i] == Outcome::GAVE_UP || outcomes[i] == reference_[i]) continue;
      // The count before the increment is zero just once, so `example` keeps the first record that
      // differs.
      if (differ++ == 0) example = i;
    }
    if (differ == 0) return;
    // Never set back, so one mismatch in any case makes the exit status 1.
    agreed_ = false;
    const MessageRecord& r = file_.records()[example];
    std::printf("mismatch\t%s\t%s\t%s\t%zu\t%zu\t%llu\t%s\t%s\t%s\n", c.name.c_str(), referenceName_.c_str(), name.c_str(),
                differ, example, static_cast<unsigned long long>(r.start), outcomeName(reference_[example]),
                outcomeName(outcomes[example]), shown(file_.text(example), r.textLength).c_str());
  }

  const MessageFile& file_;
  int runs_;
  std::vector<Outcome> reference_;
  std::string referenceName_;
  bool agreed_ = true;
};

// Returns the exit status for errors, so that main can report and leave in one statement.
int fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, what.c_str(), why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Starting above the range of a char keeps the options that have no short form apart from the
  // letters getopt_long returns.
  enum { PICK_WORDS = 256, HELP_OPTION, VERSION_OPTION };
  static const option options[] = {
      {"runs", required_argument, nullptr, 'r'},     {"words", required_argument, nullptr, 'w'},
      {"pick-words", no_argument, nullptr, PICK_WORDS}, {"help", no_argument, nullptr, HELP_OPTION},
      {"version", no_argument, nullptr, VERSION_OPTION}, {nullptr, 0, nullptr, 0},
  };
  int runs = 5;
  const char* wordsPath = nullptr;
  bool pick = false;
  for (int o; (o = getopt_long(argc, argv, "r:w:", options, nullptr)) != -1;) {
    switch (o) {
      case 'r': {
        char* end = nullptr;
        const long n = std::strtol(optarg, &end, 10);
        // An empty argument needs its own test, since strtol then stops at the closing NUL just as
        // after a good number. "12x" fails on the x left over, and an overflowing number comes
        // back as LONG_MAX and fails the range.
        if (*optarg == '\0' || *end != '\0' || n < 1 || n > 1000) return fail(optarg, "not a number of runs from 1 to 1000");
        runs = static_cast<int>(n);
        break;
      }
      case 'w': wordsPath = optarg; break;
      case PICK_WORDS: pick = true; break;
      case HELP_OPTION: return printHelpOutput(PROGRAM, HELP, "");
      case VERSION_OPTION: return printHelpOutput(PROGRAM, "regexcandidates (MAILDIG tools)\n", "");
      default: std::fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM); return 2;
    }
  }
  if (optind + 1 != argc) {
    std::fprintf(stderr, "%s: one message file is wanted\nTry '%s --help' for more information.\n", PROGRAM, PROGRAM);
    return 2;
  }
  const char* path = argv[optind];
  MessageFile file;
  std::string error;
  double walk = 0;
  if (!file.open(path, &error, &walk)) return fail(path, error);

  if (pick) {
    for (const std::string& w : pickWords(file, SEED, WORDS)) std::printf("%s\n", w.c_str());
    // Output is buffered, so a failed write, on a full disk for example, may not show until the
    // flush.
    return std::fflush(stdout) == 0 ? 0 : fail("standard output", std::strerror(errno));
  }

  std::vector<Case> cases = fixedCases();
  if (wordsPath != nullptr) {
    std::ifstream in(wordsPath);
    if (!in) return fail(wordsPath, std::strerror(errno));
    std::vector<std::string> words;
    for (std::string w; std::getline(in, w);) {
      // An empty word would become an empty branch of the alternation, which matches any text.
      if (!w.empty()) words.push_back(w);
    }
    std::string alternation;
    // The words are joined as they stand, mail and disk giving mail|disk, so a special character
    // in a word acts as part of the pattern.
    for (const std::string& w : words) alternation += (alternation.empty() ? "" : "|") + w;
    const std::string n = std::to_string(words.size());
    cases.push_back({n + " words, one alternation", {alternation}, false});
    cases.push_back({n + " words, a set", words, false});
  }

  std::printf("file\t%s\t%llu\t%zu\t%.2f\n", path, static_cast<unsigned long long>(file.size()), file.records().size(),
              walk * 1000);
  std::printf("pcre2\tmatch limit\t%u\n", pcre2MatchLimit());

  // What the swapped form adds before any matching: a copy of every text with its line ends swapped.
  static uint8_t copy[MESSAGE_TEXT_SIZE];
  volatile uint8_t kept = 0;  // so that the copies are made
  const Timing swap = timeRuns(runs, [&] {
    for (size_t i = 0; i < file.records().size(); ++i) {
      swapLineEnds(file.text(i), file.records()[i].textLength, copy);
      kept = kept + copy[0];
    }
  });
  std::printf("swap\t%.2f\t%.2f\t%.2f\n", swap.median, swap.least, swap.most);

  Measure measure(file, runs);
  for (const Case& c : cases) {
    measure.run(c);
    if (c.pathological) measure.runSynthetic(c);
    // Hands over each finished case at once, so a run that is broken off later keeps the lines of
    // the cases before.
    std::fflush(stdout);
  }
  if (std::fflush(stdout) != 0) return fail("standard output", std::strerror(errno));
  return measure.agreed() ? 0 : 1;
}
