// maildig-search: the program's search from the command line. Message files, QWK packets where they lie
// and folders of them, or every conference of the message base, are scanned for an expression by the
// scan engine and expression rules behind F10, and the matching messages are listed, counted, printed,
// or written as mbox or JSON.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/helpoutput.h"
#include "conferences.h"
#include "filesearch.h"
#include "config/config.h"
#include "options.h"
#include "output.h"
#include "qwk/cp437text.h"
#include "runner.h"
#include "screen/status.h"
#include "search/expression.h"
#include "search/terms.h"

namespace {

// An empty text: getopt_long has told what was wrong.
int fail(const std::string& text, bool usage = false) {
  if (!text.empty()) fprintf(stderr, "maildig-search: %s\n", text.c_str());
  if (usage) fprintf(stderr, "%sTry 'maildig-search --help' for more information.\n", USAGE);
  return 2;
}

// The processors this process may run on, which a container or taskset may make fewer than the machine's.
int processorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

bool colorWanted(ColorMode mode) {
  if (mode != COLOR_AUTO) return mode == COLOR_ALWAYS;
  const char* term = getenv("TERM");
  return isatty(STDOUT_FILENO) && term != nullptr && strcmp(term, "dumb") != 0;
}

// --complete: the names one a line, in UTF-8 as every output shows them.
int printNames(const Options& options) {
  std::vector<std::string> names;
  std::string error;
  if (options.complete == COMPLETE_BOARDS) names = boardNames();
  else if (!conferenceNames(options.boards, &names, &error)) return fail(error);
  std::string text;
  for (const std::string& name : names) {
    appendUtf8(text, name);
    text += '\n';
  }
  fwrite(text.data(), 1, text.size(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) return fail("cannot write the list");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // getopt's messages name the program as users type it, whatever path started it.
  if (argc > 0) argv[0] = const_cast<char*>("maildig-search");
  Options options;
  std::string error;
  bool usage = false;
  switch (parseOptions(argc, argv, &options, &error, &usage)) {
    case PARSE_HELP: return printHelpOutput("maildig-search", USAGE, HELP);
    case PARSE_VERSION: return printHelpOutput("maildig-search", "maildig-search " MAILDIG_VERSION "\n", "");
    case PARSE_ERROR: return fail(error, usage);
    case PARSE_RUN: break;
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
    return fail(options.directory + ": " + strerror(errno));

  std::vector<Conference> conferences;
  std::vector<FileTarget> targets;
  bool oneFile = false;  // -c then ends without the total
  if (!options.files.empty()) {
    targets = expandOperands(options.files);
    // One message file alone is searched as before, in pieces side by side, and, as in the program,
    // told before unbalanced parentheses when it cannot be opened.
    if (targets.size() == 1 && !targets[0].packet && !targets[0].found && options.boards.empty() &&
        options.conferences.empty()) {
      const int fd = openMessageFile(targets[0].path, &error);
      if (fd < 0) return fail(targets[0].path + ": " + error);
      conferences.push_back({std::nullopt, targets[0].path, fd});
      targets.clear();
      oneFile = true;
    }
  } else {
    if (loadConfig() != STATUS_NONE) {
      // Without -C, FILE may simply have been forgotten: the usage says how to search one file.
      if (!options.directory.empty()) return fail(options.directory + "/config.qwk: cannot be opened");
      return fail("config.qwk: not in the current directory (-C DIR names another)", true);
    }
    if (options.complete != COMPLETE_NONE) return printNames(options);
    if (!chooseConferences(options.boards, options.conferences, &conferences, &error)) return fail(error);
  }
  Query query;
  query.rules = TermRules{options.ignoreCase, options.wholeWord, options.regex};
  const bool termsGiven = !options.expressions.empty() || !options.termFiles.empty();
  for (const std::string& text : termsGiven ? options.expressions : std::vector<std::string>{options.expression}) {
    if (parenthesisBalance(text.data(), text.size(), options.regex) != 0) return fail(statusTexts[STATUS_PAREN_MISMATCH]);
    addQueryExpression(&query, text);
  }
  for (const std::string& path : options.termFiles) {
    std::vector<std::string> terms;
    if (!readTermFile(path, options.ignoreCase, &terms, &error)) return fail(error);
    for (const std::string& term : terms) addQueryTerm(&query, term);
  }
  static Expression expression;
  SearchTerms compiled;
  if (!compiled.prepare(query, &expression, &error)) return fail(error);
  const bool colored = options.output == OUTPUT_PRINT && colorWanted(options.color);

  const BaseSearch search = baseSearchOf(options, &conferences, &expression, headerFilterOf(options),
                                         options.jobs != 0 ? options.jobs : processorCount());

  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const Expression* highlight = colored ? &expression : nullptr;
  OutputTotals totals;
  if (!conferences.empty() || targets.empty()) {
    StandardSink sink;
    Output output(options, conferences, highlight, false, sink);
    runBaseSearch(search, output);
    totals = output.totals();
  } else {
    const FileSearch files{&options, &expression, search.filter, highlight, search.jobs, options.files.size() > 1 ||
                                                                                            targets.size() > 1};
    totals = searchFiles(targets, files);
  }
  if (options.output == OUTPUT_COUNT && !oneFile) printf("total\t%lld\n", static_cast<long long>(totals.total));
  if (fflush(stdout) != 0 || ferror(stdout)) return fail("cannot write the list");
  if (totals.undated > 0)
    fprintf(stderr, "maildig-search: %lld %s a header date that does not parse, and no date filter passed %s\n",
            static_cast<long long>(totals.undated), totals.undated == 1 ? "message has" : "messages have",
            totals.undated == 1 ? "it" : "them");
  if (totals.failed) return 2;
  return totals.total > 0 ? 0 : 1;
}
