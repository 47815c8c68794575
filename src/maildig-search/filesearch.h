// The FILE operands: message files, packets and directories of packets. The operands are expanded in
// their order, each directory into the packets under it; the files are searched side by side, one a
// worker, and the results of each are written out whole and in order: a worker whose file is not yet
// the one being written holds a few MiB of its results and then waits its turn.
#pragma once

#include <string>
#include <vector>

#include "filters.h"
#include "options.h"
#include "output.h"
#include "search/expression.h"

struct FileTarget {
  std::string path;
  bool packet;  // a packet (an archive, ARJ or a packet directory), else a file of message records
  bool found;   // found in a directory, where a file that holds no packet is passed over
};

// The operands in order: a directory that is no packet gives the packets in it and in its directories,
// recursively in the order of their names' bytes, symbolic links passed over; any other operand is a
// target of its own, a packet by its content or else a message file, each found as openMessageFile
// finds a message file (a packet by the path it was found at).
std::vector<FileTarget> expandOperands(const std::vector<std::string>& operands);

struct FileSearch {
  const Options* options;
  const Expression* expression;
  HeaderFilter filter;
  const Expression* highlight;  // nullptr: no colour
  int jobs;                     // files searched at once, at least 1
  bool namesFiles;              // a message file is named on each line, as one among several
};

// Searches the targets and writes out what they hold, problems included, to standard output and
// standard error.
OutputTotals searchFiles(const std::vector<FileTarget>& targets, const FileSearch& search);
