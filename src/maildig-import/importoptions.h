// maildig-import's command line: --help, --version and the packets, read by getopt_long.
#pragma once

#include <string>
#include <vector>

enum class ImportCommand { RUN, HELP, VERSION, USAGE_ERROR };

// Reads the arguments into packets. On USAGE_ERROR, error holds the text to show after
// "maildig-import: ", or is empty when getopt_long has already said what it refused (naming the program
// by argv[0]).
ImportCommand readImportOptions(int argc, char** argv, std::vector<std::string>* packets, std::string* error);
