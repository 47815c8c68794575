// maildig-import: puts the conferences of QWK packets on MAILDIG's board and conference lists.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "importer.h"

namespace {

constexpr int EXIT_ALL = 0;
constexpr int EXIT_PARTLY = 1;
constexpr int EXIT_NOTHING = 2;

const char USAGE[] =
    "usage: maildig-import PACKET...\n"
    "Imports QWK packets (.QWK archives or directories of unpacked packets) into the MAILDIG directory,\n"
    "the current one: message files under boards/PACKETID/ and their boards and conferences in\n"
    "config.qwk. Importing a later packet of the same board adds only the new messages.\n"
    "Exit status: 0 all imported, 1 partly, 2 nothing.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> packets;
  bool options = true;
  for (int i = 1; i < argc; i++) {
    if (options && strcmp(argv[i], "--help") == 0) {
      fputs(USAGE, stdout);
      return EXIT_ALL;
    }
    if (options && strcmp(argv[i], "--") == 0) {
      options = false;
    } else if (options && argv[i][0] == '-' && argv[i][1] != '\0') {
      fprintf(stderr, "maildig-import: unknown option %s\n%s", argv[i], USAGE);
      return EXIT_NOTHING;
    } else {
      packets.push_back(argv[i]);
    }
  }
  if (packets.empty()) {
    fputs(USAGE, stderr);
    return EXIT_NOTHING;
  }
  std::string problem;
  if (!lockCurrentDirectory(problem)) {
    fprintf(stderr, "maildig-import: %s\n", problem.c_str());
    return EXIT_NOTHING;
  }
  bool all = true, none = true;
  for (const std::string& packet : packets) {
    const ImportOutcome outcome = importPacket(packet, stdout, stderr);
    fflush(stdout);
    all = all && outcome == ImportOutcome::IMPORTED;
    none = none && outcome == ImportOutcome::NOTHING;
  }
  return all ? EXIT_ALL : none ? EXIT_NOTHING : EXIT_PARTLY;
}
