// The command line of maildig-search: GNU-style options anywhere among the operands, which are FILE
// and EXPRESSION, EXPRESSION alone (the whole message base) or nothing (the whole base, with header
// filters only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum OutputMode : uint8_t {
  OUTPUT_LIST,   // one line per match
  OUTPUT_COUNT,  // -c: matches per conference, and a total
  OUTPUT_FILES,  // -l: the conferences with a match
  OUTPUT_PRINT,  // -p: the messages in full
  OUTPUT_MBOX,   // --mbox
  OUTPUT_JSON,   // --json, with the texts when -p is given too
};

enum ColorMode : uint8_t { COLOR_NEVER, COLOR_AUTO, COLOR_ALWAYS };

// --complete: the names a completion script asks for, listed instead of a search.
enum CompletionList : uint8_t { COMPLETE_NONE, COMPLETE_BOARDS, COMPLETE_CONFERENCES };

struct Options {
  OutputMode output = OUTPUT_LIST;
  bool jsonText = false;  // --json with -p
  bool thread = false;    // the matches' threads too
  bool kludges = false;   // the kludge, tear and origin lines in -p and --json output
  bool ignoreCase = false;
  bool wholeWord = false;  // -w
  bool regex = false;      // -E
  ColorMode color = COLOR_AUTO;
  int jobs = 0;  // 0: one per processor
  std::string directory;  // -C: the directory of config.qwk, and the one all paths start from
  // In code page 437, as config.qwk and the message files hold them.
  std::vector<std::string> boards, conferences;
  std::string from, to, subject;
  bool fromGiven = false, toGiven = false, subjectGiven = false;
  int32_t since = 0, until = 0;  // calendar days as YYYYMMDD; 0 when not given
  std::vector<std::string> files;  // the FILE operands as given

  std::string expression;  // code page 437, its trailing blanks left out
  // -e, each an expression like EXPRESSION (code page 437, trailing blanks left out), and -f, files of
  // terms: with either, there is no EXPRESSION operand.
  std::vector<std::string> expressions;
  std::vector<std::string> termFiles;
  CompletionList complete = COMPLETE_NONE;

  bool operator==(const Options&) const = default;
};

enum ParseResult : uint8_t { PARSE_RUN, PARSE_HELP, PARSE_VERSION, PARSE_ERROR };

// Reads the command line into options. On PARSE_ERROR, error holds the text to show after
// "maildig-search: ", or is empty when getopt_long has already said on standard error what it
// refused (naming the program by argv[0]); usage tells whether the usage should follow.
ParseResult parseOptions(int argc, char** argv, Options* options, std::string* error, bool* usage);

// True when the options filter on a header field or a date.
bool hasHeaderFilter(const Options& options);

// Reads a file of terms (- is standard input), one a line in UTF-8: each line is a term as written, the
// carriage return of a DOS line end left out; an empty line is the empty term, which every message
// holds. False, with error set to "FILE: why" or "FILE:LINE: why".
bool readTermFile(const std::string& path, bool ignoreCase, std::vector<std::string>* terms, std::string* error);

extern const char USAGE[];
extern const char HELP[];
