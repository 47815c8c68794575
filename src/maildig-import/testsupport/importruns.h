// What the import tests look at and run: the base's files apart from the import's bookkeeping, the
// store's records, config.qwk as the program reads it, and imports run in the process and as the binary.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/testsupport/processes.h"
#include "base/testsupport/testdirectory.h"
#include "base/testsupport/testfiles.h"
#include "importer.h"
#include "packet/testsupport/testpackets.h"
#include "testsupport/basefiles.h"

// Makes `directory` hold exactly the files of the snapshot. The import's store among them gets the
// marks of the files written again, as they are the files it recorded.
void restore(const std::string& directory, const Snapshot& files);

// The length the store in `directory` records for cutting the file at `path` (as the import names it)
// back to, or -1 when it records none.
int64_t storedRollback(const std::string& directory, const std::string& path);

// A board as the program's own loadConfig reads config.qwk in `directory`.
struct ProgramBoard {
  std::string baseDirectory, boardDirectory, boardName;
  std::vector<std::pair<std::string, std::string>> conferences;  // file name and description
  bool operator==(const ProgramBoard&) const = default;
};
std::vector<ProgramBoard> loadByProgram(const std::string& directory);

// importPacket in the current directory, with its report and problems caught.
struct ImportResult {
  ImportOutcome outcome;
  std::string report;
  std::string problems;
};
ImportResult importHere(const std::string& packet);

// Starts the maildig-import binary in `directory`, its output to `out` and `err` files (or standard
// error to the descriptor errFd when it is not -1); the prefix (such as a strace command line) comes
// before the binary.
pid_t startImport(const std::string& directory, const std::vector<std::string>& prefix,
                  const std::vector<std::string>& args, const std::string& out, const std::string& err,
                  int errFd = -1);

// Runs the binary to its end: the wait status and what it wrote.
struct BinaryRun {
  int status;  // as waitpid gives it
  std::string out;
  std::string err;
};
BinaryRun runImport(const std::string& directory, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix = {});
