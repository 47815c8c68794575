// The program's entry: the command line, start-up, the main loop and exit.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/loop.h"
#include "base/helpoutput.h"
#include "config/config.h"
#include "form/fields.h"
#include "screen/backend.h"
#include "screen/screen.h"
#include "screen/screenfile.h"
#include "screen/status.h"
#include "search/scan.h"
#include "viewer/highlight.h"

namespace {

const char USAGE[] = "Usage: maildig [OPTION]... [DIR]\n";
const char HELP[] =
    "Search the QWK message files that config.qwk lists for a word, a phrase or an expression,\n"
    "and page through the matching messages, full screen. Starts in DIR when one is given.\n"
    "\n"
    "      --highlight  show the terms of the search in the message text in a colour of their\n"
    "                   own, and open each message on the page of its first highlighted line\n"
    "      --help       show this help and exit\n"
    "      --version    show the version and exit\n";

enum OptionCode { OPTION_HELP = 256, OPTION_VERSION, OPTION_HIGHLIGHT };

const option OPTIONS[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"highlight", no_argument, nullptr, OPTION_HIGHLIGHT},
    {nullptr, 0, nullptr, 0},
};

int usageError() {
  fputs(USAGE, stderr);
  fputs("Try 'maildig --help' for more information.\n", stderr);
  return 2;
}

// The copies of the screen file that came with the program are found from where it really lies, so
// that a link to it or a moved installation finds them too.
void noteProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return;
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  if (slash == nullptr) return;
  slash[slash == path ? 1 : 0] = '\0';
  setProgramDirectory(path);
}

}  // namespace

int main(int argc, char** argv) {
  // getopt's messages name the program as users type it, whatever path started it (argv may be empty).
  if (argc > 0) argv[0] = const_cast<char*>("maildig");
  for (;;) {
    const int code = getopt_long(argc, argv, "", OPTIONS, nullptr);
    if (code == -1) break;
    switch (code) {
      case OPTION_HELP: return printHelpOutput("maildig", USAGE, HELP);
      case OPTION_VERSION: return printHelpOutput("maildig", "maildig " MAILDIG_VERSION "\n", "");
      case OPTION_HIGHLIGHT: highlightMatches = true; break;
      default: return usageError();
    }
  }
  if (argc - optind > 1) {
    fprintf(stderr, "maildig: extra operand '%s'\n", argv[optind + 1]);
    return usageError();
  }
  if (argc - optind == 1 && chdir(argv[optind]) != 0) {
    fprintf(stderr, "maildig: %s: %s\n", argv[optind], strerror(errno));
    return 2;
  }
  noteProgramDirectory();

  if (!backendOpen()) return 1;
  showStatus(statusTexts[loadScreenFile()]);
  clearAllFields();
  showStatus(statusTexts[loadConfig()]);
  runMainLoop();
  closeMessageFile();
  restoreTextMode();
  backendClose();
  return 0;
}
