// Reading the program's command line with getopt_long.
#include "app/commandline.h"

#include <getopt.h>

namespace {

// Turns argv into a result code and a filled CommandLine, numbering the options from 256 so that
// none equals a character code such as the '?' getopt_long returns for an argument it refuses.
enum OptionCode { OPTION_HELP = 256, OPTION_VERSION, OPTION_HIGHLIGHT };

const option OPTIONS[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"highlight", no_argument, nullptr, OPTION_HIGHLIGHT},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

CommandLineResult readCommandLine(int argc, char** argv, CommandLine* line) {
  *line = CommandLine{false, nullptr, nullptr};
  optind = 0;  // from the start, with getopt's state reset
  opterr = 1;
  for (;;) {
    const int code = getopt_long(argc, argv, "", OPTIONS, nullptr);
    if (code == -1) break;
    switch (code) {
      case OPTION_HELP: return COMMAND_HELP;
      case OPTION_VERSION: return COMMAND_VERSION;
      case OPTION_HIGHLIGHT: line->highlight = true; break;
      default: return COMMAND_ERROR;
    }
  }
  // optind is the first operand once the options are read: with argc 4 and optind 2, argv[2] is
  // the directory and argv[3] the extra one.
  if (argc - optind > 1) {
    line->extraOperand = argv[optind + 1];
    return COMMAND_ERROR;
  }
  if (argc - optind == 1) line->directory = argv[optind];
  return COMMAND_RUN;
}
