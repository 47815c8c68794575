// The program's entry: the command line, start-up, the main loop and exit.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/commandline.h"
#include "app/loop.h"
#include "base/helpoutput.h"
#include "config/config.h"
#include "form/fields.h"
#include "screen/backend.h"
#include "screen/screen.h"
#include "screen/screenfile.h"
#include "screen/status.h"
#include "viewer/matchlist.h"

namespace {

const char USAGE[] = "Usage: maildig [OPTION]... [DIR]\n";
const char HELP[] =
    "Search the QWK message files that config.qwk lists for a word, a phrase or an expression,\n"
    "and page through the matching messages, full screen. Starts in DIR when one is given.\n"
    "\n"
    "  -i, --ignore-case      letters of the expression match without regard to case\n"
    "  -w, --word-regexp      a term matches only where it stands as a whole word\n"
    "  -E, --extended-regexp  each term is an extended regular expression\n"
    "      --highlight        show the terms of the search in the message text in a colour of\n"
    "                         their own, and open each message on the page of its first\n"
    "                         highlighted line\n"
    "      --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "Without -i, -w and -E a term is found exactly as typed, letter case included.\n";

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
  CommandLine line;
  switch (readCommandLine(argc, argv, &line)) {
    case COMMAND_RUN: break;
    case COMMAND_HELP: return printHelpOutput("maildig", USAGE, HELP);
    case COMMAND_VERSION: return printHelpOutput("maildig", "maildig " MAILDIG_VERSION "\n", "");
    case COMMAND_ERROR:
      if (line.extraOperand != nullptr) fprintf(stderr, "maildig: extra operand '%s'\n", line.extraOperand);
      return usageError();
  }
  applyCommandLine(line);
  if (line.directory != nullptr && chdir(line.directory) != 0) {
    fprintf(stderr, "maildig: %s: %s\n", line.directory, strerror(errno));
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
