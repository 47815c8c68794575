// Test helper: a command line of maildig-search read as the program reads it, with what getopt_long
// says on standard error caught, for the unit tests and the fuzz target of the options.
#pragma once

#include <string>
#include <vector>

#include "options.h"

struct ParsedLine {
  ParseResult result;
  Options options;
  std::string error;
  bool usage;
  std::string told;  // what went to standard error while the line was read
};

// The arguments after the program's name, which is "maildig-search" as the program sets it.
ParsedLine parseLine(std::vector<std::string> args);
