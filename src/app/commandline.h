// The program's command line: the rules of the search's terms (-i, -w, -E), --highlight, --help,
// --version and the directory to start in, read by getopt_long, and what the options set.
#pragma once

#include <cstdint>

#include "search/expression.h"

enum CommandLineResult : uint8_t { COMMAND_RUN, COMMAND_HELP, COMMAND_VERSION, COMMAND_ERROR };

struct CommandLine {
  TermRules rules;           // -i, -w and -E; all off, the search is the program's own
  bool highlight;
  const char* directory;     // the operand DIR, or nullptr
  const char* extraOperand;  // on COMMAND_ERROR, an operand after DIR; nullptr when getopt_long said what it refused
};

// Reads the arguments into line. getopt_long writes its own messages, naming the program by argv[0],
// and may move the operands behind the options.
CommandLineResult readCommandLine(int argc, char** argv, CommandLine* line);

// Sets what the options of a line read for COMMAND_RUN choose: the rules of every search and of its
// highlights, the highlights, and the note of the search field's help that names the rules that are on.
void applyCommandLine(const CommandLine& line);
