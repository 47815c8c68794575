// Reading maildig-import's command line with getopt_long.
#include "importoptions.h"

#include <getopt.h>

namespace {

// Sorts the command line into one ImportCommand; packets is left non-empty only when the result is
// RUN.
const option OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

ImportCommand readImportOptions(int argc, char** argv, std::vector<std::string>* packets, std::string* error) {
  packets->clear();
  error->clear();
  optind = 0;  // from the start, with getopt's state reset
  opterr = 1;
  for (int c; (c = getopt_long(argc, argv, "", OPTIONS, nullptr)) != -1;) {
    switch (c) {
      case 'h': return ImportCommand::HELP;
      case 'V': return ImportCommand::VERSION;
      default: return ImportCommand::USAGE_ERROR;
    }
  }
  // GNU getopt_long moves the operands behind the options while it scans, so argv from optind on
  // is the packet names, in the order they were typed.
  if (optind < argc) packets->assign(argv + optind, argv + argc);
  if (packets->empty()) {
    *error = "no packet to import";
    return ImportCommand::USAGE_ERROR;
  }
  return ImportCommand::RUN;
}
