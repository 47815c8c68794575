// Writing the help and the version, with the failure of the write told.
#include "base/helpoutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int printHelpOutput(const char* program, const char* first, const char* second) {
  errno = 0;
  fputs(first, stdout);
  fputs(second, stdout);
  if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
  fprintf(stderr, "%s: standard output: %s\n", program, errno != 0 ? strerror(errno) : "write error");
  return 2;
}
