// Fuzzes maildig-search's search of a packet where it lies: any bytes as the archive, searched for every
// message twice, once streamed in pieces (-c, and the list) and once held whole by conference (-c
// --thread). Whatever the bytes: a search that fails says why and one that succeeds says nothing; the
// two ways count the same messages, conference by conference; every list line names the packet and a
// conference; and nothing is left in the temporary directory.
//
// arj is kept off PATH, as in fuzz_archive: an ARJ packet is refused at once.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "filters.h"
#include "fuzzfile.h"
#include "options.h"
#include "output.h"
#include "packetsearch.h"
#include "search/expression.h"
#include "search/terms.h"

namespace {

constexpr const char* PACKET = "packet.qwk";

// The text of the outputs, and the problems told.
struct CaughtSink final : TextSink {
  std::string text;
  int problems = 0;
  void write(std::string& more) override {
    text += more;
    more.clear();
  }
  void problem(const std::string&) override { problems++; }
};

struct Searched {
  PacketOutcome outcome;
  std::string problem;
  std::string text;
  OutputTotals totals;
};

Searched searchAs(PacketSearcher& searcher, const Expression& expression, OutputMode output, bool thread) {
  Options options;
  options.output = output;
  options.thread = thread;
  const PacketQuery query{&options, &expression, headerFilterOf(options)};
  CaughtSink sink;
  Searched s;
  s.outcome = searcher.search(PACKET, query, nullptr, sink, s.totals, s.problem);
  FUZZ_CHECK(sink.problems == 0);
  s.text = sink.text;
  return s;
}

// TMPDIR for the target alone, so that a private directory left behind is seen.
char privateTmp[4096];

void removePrivateTmp() { rmdir(privateTmp); }

// Whether TMPDIR holds nothing but the fuzz directory.
bool tmpHoldsNothingElse() {
  DIR* dir = opendir(privateTmp);
  FUZZ_CHECK(dir != nullptr);
  int others = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    others += name != "." && name != ".." && !name.starts_with("maildig-fuzz-");
  }
  closedir(dir);
  return others == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PATH", "/nonexistent", 1);
  const char* tmp = getenv("TMPDIR");
  snprintf(privateTmp, sizeof privateTmp, "%s/maildig-fuzz-tmp-XXXXXX", tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  FUZZ_CHECK(mkdtemp(privateTmp) != nullptr);
  setenv("TMPDIR", privateTmp, 1);
  atexit(removePrivateTmp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PacketSearcher searcher;
  static Expression everything;
  static SearchTerms terms;
  static const bool prepared = [] {
    Query query;
    addQueryExpression(&query, "");
    std::string error;
    return terms.prepare(query, &everything, &error);
  }();
  FUZZ_CHECK(prepared);
  enterFuzzDirectory();
  writeFuzzFile(PACKET, data, size);
  const Searched counted = searchAs(searcher, everything, OUTPUT_COUNT, false);
  const Searched listed = searchAs(searcher, everything, OUTPUT_LIST, false);
  const Searched whole = searchAs(searcher, everything, OUTPUT_COUNT, true);
  for (const Searched* s : {&counted, &listed, &whole}) {
    FUZZ_CHECK((s->outcome == PacketOutcome::SEARCHED) == s->problem.empty());
    FUZZ_CHECK(s->outcome == counted.outcome);
  }
  if (counted.outcome == PacketOutcome::SEARCHED) {
    // Without replies in the way, a thread of every message is every message.
    FUZZ_CHECK(whole.text == counted.text && whole.totals.total == counted.totals.total);
    FUZZ_CHECK(listed.totals.total == counted.totals.total);
    size_t lines = 0;
    for (size_t at = 0; at < listed.text.size(); lines++) {
      const size_t end = listed.text.find('\n', at);
      FUZZ_CHECK(end != std::string::npos);
      FUZZ_CHECK(listed.text.compare(at, sizeof "packet.qwk\t" - 1, "packet.qwk\t") == 0);
      at = end + 1;
    }
    FUZZ_CHECK(static_cast<int64_t>(lines) == listed.totals.total);
  }
  leaveFuzzDirectory();
  FUZZ_CHECK(tmpHoldsNothingElse());
  return 0;
}
