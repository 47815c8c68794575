// maildig-import: puts the conferences of QWK packets on MAILDIG's board and conference lists.
#include <cstdio>
#include <string>
#include <vector>

#include "base/helpoutput.h"
#include "filewrites.h"
#include "importer.h"
#include "importoptions.h"

namespace {

// Takes the command line to an exit status: options are read first, then the current directory is
// locked, then the packets are imported one after another in the order given. Help, version and
// usage errors return before the lock, so they need no free directory. A packet that fails does
// not stop the ones after it; its outcome only enters the final status.
constexpr int EXIT_ALL = 0;
constexpr int EXIT_PARTLY = 1;
constexpr int EXIT_NOTHING = 2;

const char USAGE[] = "usage: maildig-import PACKET...\n";

const char HELP[] =
    "Imports QWK packets into the MAILDIG directory, the current one: message files under\n"
    "boards/BBSID/ (the BBS ID in the packet's CONTROL.DAT, not its file name) and their boards and\n"
    "conferences in config.qwk. A packet is a .QWK archive (ZIP, LHA, tar compressed or not, and the\n"
    "other formats libarchive reads; ARJ through the arj program) or a directory of an unpacked\n"
    "packet. Importing a later packet of the same board adds only the new messages; UTF-8 messages\n"
    "are stored in code page 437.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          end the options, so that a packet's name may start with a dash\n"
    "Options may come before and after the packets; each is read before the first packet.\n"
    "\n"
    "Exit status: 0 all imported, 1 partly, 2 nothing.\n";

// After the message that says what was wrong: the usage, and where to read more.
int usageError() {
  fprintf(stderr, "%sTry 'maildig-import --help' for more information.\n", USAGE);
  return EXIT_NOTHING;
}

}  // namespace

int main(int argc, char** argv) {
  // getopt's messages, which say what it refused, name the program as users type it.
  if (argc > 0) argv[0] = const_cast<char*>("maildig-import");
  std::vector<std::string> packets;
  std::string error;
  switch (readImportOptions(argc, argv, &packets, &error)) {
    case ImportCommand::RUN: break;
    case ImportCommand::HELP: return printHelpOutput("maildig-import", USAGE, HELP);
    case ImportCommand::VERSION: return printHelpOutput("maildig-import", "maildig-import " MAILDIG_VERSION "\n", "");
    case ImportCommand::USAGE_ERROR:
      // With an empty error only the usage is printed, so no line with a bare program name
      // appears.
      if (!error.empty()) fprintf(stderr, "maildig-import: %s\n", error.c_str());
      return usageError();
  }
  std::string problem;
  // The lock comes before the first packet, so a failure here can still truthfully report that
  // nothing was imported.
  if (!lockCurrentDirectory(problem)) {
    fprintf(stderr, "maildig-import: %s\n", problem.c_str());
    return EXIT_NOTHING;
  }
  // Both flags start true and a packet can only clear them. One IMPORTED packet and one NOTHING
  // packet clear both, which gives 1; an outcome that is neither clears both by itself.
  bool all = true, none = true;
  for (const std::string& packet : packets) {
    const ImportOutcome outcome = importPacket(packet, stdout, stderr);
    // A redirected stdout is buffered, so without the flush this packet's output could appear
    // after the next packet's errors.
    fflush(stdout);
    all = all && outcome == ImportOutcome::IMPORTED;
    none = none && outcome == ImportOutcome::NOTHING;
  }
  return all ? EXIT_ALL : none ? EXIT_NOTHING : EXIT_PARTLY;
}
