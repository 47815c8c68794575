// maildig-search: the program's search from the command line. One message file, or every conference of
// the message base, is scanned for an expression by the scan engine and expression rules behind F10,
// and the matching messages are listed, counted, printed, or written as mbox or JSON.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/helpoutput.h"
#include "conferences.h"
#include "config/config.h"
#include "json.h"
#include "listing.h"
#include "mbox.h"
#include "messageids.h"
#include "options.h"
#include "qwk/cp437text.h"
#include "runner.h"
#include "screen/status.h"
#include "search/expression.h"
#include "search/record.h"
#include "search/terms.h"
#include "threads.h"

namespace {

// An empty text: getopt_long has told what was wrong.
int fail(const std::string& text, bool usage = false) {
  if (!text.empty()) fprintf(stderr, "maildig-search: %s\n", text.c_str());
  if (usage) fprintf(stderr, "%sTry 'maildig-search --help' for more information.\n", USAGE);
  return 2;
}

// A conference as the messages on standard error name it: its path, then its board and its name.
std::string placeOf(const Conference& c) {
  std::string text;
  appendUtf8(text, c.path);
  text += " (";
  appendUtf8(text, c.description->boardName);
  text += ", ";
  appendUtf8(text, c.description->name);
  return text + ")";
}

// What the writers take of a conference: its description, or nullptr for FILE.
const ConferenceDescription* described(const Conference& c) { return c.description ? &*c.description : nullptr; }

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

struct Output final : SearchPrinter {
  Output(const Options& options, const std::vector<Conference>& conferences, const Expression* highlight, bool wholeBase,
         MessageHeader& header, uint8_t (&recordText)[MESSAGE_TEXT_SIZE])
      : options(options), conferences(conferences), highlight(highlight), wholeBase(wholeBase), header(header),
        recordText(recordText) {}

  const Options& options;
  const std::vector<Conference>& conferences;
  const Expression* highlight;  // nullptr: no colour
  bool wholeBase;
  MessageHeader& header;  // the record being written out
  uint8_t (&recordText)[MESSAGE_TEXT_SIZE];
  std::optional<ConferenceLinks> links;  // the exports' ids, for the file being written out
  std::string text;
  int64_t total = 0;
  int64_t undated = 0;
  bool anyPrinted = false;
  bool failed = false;

  void flushText() {
    fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
  }

  void match(size_t index, const ConferenceResult& result, int64_t offset) override;
  void end(size_t index, const ConferenceResult& result) override;
};

void Output::match(size_t index, const ConferenceResult& result, int64_t offset) {
  const Conference& c = conferences[index];
  // The exports' ids need the text too, for its kludges.
  const bool exported = options.output == OUTPUT_MBOX || options.output == OUTPUT_JSON;
  const bool withText = options.output == OUTPUT_PRINT || exported;
  if (exported && !links) {
    const IdPlace place = c.description ? idPlaceOf(*c.description) : idPlaceOfFile(result.fd, c.path);
    links.emplace(result.fd, result.index, place);
  }
  MatchRecord record{described(c), c.path, offset, header.bytes, nullptr, nullptr};
  if (withText) {
    readRecord(result.fd, offset, header, recordText);
    record.text = recordText;
  } else {
    readHeader(result.fd, offset, header);  // the outputs that show no text need only the header
  }
  MessageLinks messageLinks;
  if (links) {
    messageLinks = links->linksOf(offset, header.bytes, recordText);
    record.links = &messageLinks;
  }
  if (options.output == OUTPUT_LIST) appendListLine(text, record);
  if (options.output == OUTPUT_JSON) appendJson(text, record, {options.jsonText, options.kludges});
  if (options.output == OUTPUT_MBOX) appendMbox(text, record);
  if (options.output == OUTPUT_PRINT) {
    if (anyPrinted) text += '\n';
    appendPrinted(text, record, highlight, options.kludges);
  }
  anyPrinted = true;
  flushText();
}

void Output::end(size_t index, const ConferenceResult& result) {
  links.reset();
  const Conference& c = conferences[index];
  if (result.fd < 0) {
    fflush(stdout);
    fprintf(stderr, "maildig-search: %s: %s\n", placeOf(c).c_str(), result.problem.c_str());
    failed = true;
    return;
  }
  total += result.matches;
  undated += result.undated;
  const MatchRecord record{described(c), c.path, 0, header.bytes, nullptr, nullptr};
  if (options.output == OUTPUT_COUNT) {
    appendPlace(text, record);
    text += std::to_string(result.matches) + '\n';
  }
  if (options.output == OUTPUT_FILES && result.matches > 0) {
    if (wholeBase) {
      appendPlace(text, record);
      text.back() = '\n';
    } else {
      text += c.path + '\n';
    }
  }
  flushText();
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
  if (options.haveFile) {
    // As in the program, a file that cannot be opened is told before unbalanced parentheses.
    const int fd = openMessageFile(options.file, &error);
    if (fd < 0) return fail(options.file + ": " + error);
    conferences.push_back({std::nullopt, options.file, fd});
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

  // -l is settled by a file's first match, whatever its threads.
  const bool thread = options.thread && options.output != OUTPUT_FILES;
  const BaseSearch search{.conferences = &conferences,
                          .expression = &expression,
                          .filter = headerFilterOf(options),
                          .keepOffsets = options.output != OUTPUT_COUNT && options.output != OUTPUT_FILES,
                          .firstOnly = options.output == OUTPUT_FILES,
                          .jobs = options.jobs != 0 ? options.jobs : processorCount(),
                          .index = thread || options.output == OUTPUT_MBOX || options.output == OUTPUT_JSON,
                          .thread = thread};

  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  static MessageHeader header;
  static uint8_t recordText[MESSAGE_TEXT_SIZE];
  Output output(options, conferences, colored ? &expression : nullptr, !options.haveFile, header, recordText);
  runBaseSearch(search, output);
  if (options.output == OUTPUT_COUNT && output.wholeBase) printf("total\t%lld\n", static_cast<long long>(output.total));
  if (fflush(stdout) != 0 || ferror(stdout)) return fail("cannot write the list");
  if (output.undated > 0)
    fprintf(stderr, "maildig-search: %lld %s a header date that does not parse, and no date filter passed %s\n",
            static_cast<long long>(output.undated), output.undated == 1 ? "message has" : "messages have",
            output.undated == 1 ? "it" : "them");
  if (output.failed) return 2;
  return output.total > 0 ? 0 : 1;
}
