// Reading the program's command line with getopt_long, and setting what its options choose.
#include "app/commandline.h"

#include <getopt.h>

#include <cstring>

#include "form/fields.h"
#include "screen/help.h"
#include "viewer/highlight.h"
#include "viewer/matchlist.h"

namespace {

// Turns argv into a result code and a filled CommandLine, numbering the options from 256 so that
// none equals a character code such as the '?' getopt_long returns for an argument it refuses.
enum OptionCode { OPTION_HELP = 256, OPTION_VERSION, OPTION_HIGHLIGHT };

const option OPTIONS[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"highlight", no_argument, nullptr, OPTION_HIGHLIGHT},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"word-regexp", no_argument, nullptr, 'w'},
    {"extended-regexp", no_argument, nullptr, 'E'},
    {nullptr, 0, nullptr, 0},
};

// "Options: -i -w -E" holds the longest note.
char rulesNote[sizeof "Options: -i -w -E"];

}  // namespace

CommandLineResult readCommandLine(int argc, char** argv, CommandLine* line) {
  *line = CommandLine{TermRules{}, false, nullptr, nullptr};
  optind = 0;  // from the start, with getopt's state reset
  opterr = 1;
  for (;;) {
    const int code = getopt_long(argc, argv, "iwE", OPTIONS, nullptr);
    if (code == -1) break;
    switch (code) {
      case OPTION_HELP: return COMMAND_HELP;
      case OPTION_VERSION: return COMMAND_VERSION;
      case 'i': line->rules.ignoreCase = true; break;
      case 'w': line->rules.wholeWord = true; break;
      case 'E': line->rules.regex = true; break;
      case OPTION_HIGHLIGHT: line->highlight = true; break;
      default: return COMMAND_ERROR;
    }
  }
  if (argc - optind > 1) {
    line->extraOperand = argv[optind + 1];
    return COMMAND_ERROR;
  }
  if (argc - optind == 1) line->directory = argv[optind];
  return COMMAND_RUN;
}

void applyCommandLine(const CommandLine& line) {
  searchRules = line.rules;
  highlightMatches = line.highlight;
  // The letters the user knows from --help; without any, the help is the text it always was.
  strcpy(rulesNote, "Options:");
  if (line.rules.ignoreCase) strcat(rulesNote, " -i");
  if (line.rules.wholeWord) strcat(rulesNote, " -w");
  if (line.rules.regex) strcat(rulesNote, " -E");
  setFieldHelpNote(FIELD_SEARCH, line.rules == TermRules{} ? nullptr : rulesNote);
}
