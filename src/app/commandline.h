// The program's command line: --highlight, --help, --version and the directory to start in, read by
// getopt_long.
#pragma once

#include <cstdint>

enum CommandLineResult : uint8_t { COMMAND_RUN, COMMAND_HELP, COMMAND_VERSION, COMMAND_ERROR };

struct CommandLine {
  bool highlight;
  const char* directory;     // the operand DIR, or nullptr
  const char* extraOperand;  // on COMMAND_ERROR, an operand after DIR; nullptr when getopt_long said what it refused
};

// Reads the arguments into line. getopt_long writes its own messages, naming the program by argv[0],
// and may move the operands behind the options.
CommandLineResult readCommandLine(int argc, char** argv, CommandLine* line);
