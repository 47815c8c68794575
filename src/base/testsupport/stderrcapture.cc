// Standard error caught in memory.
#include "base/testsupport/stderrcapture.h"

#include <cstdio>
#include <cstdlib>

std::string stderrOf(const std::function<void()>& call) {
  // glibc lets a program point stderr at another stream.
  char* told = nullptr;
  size_t toldSize = 0;
  FILE* const saved = stderr;
  stderr = open_memstream(&told, &toldSize);
  if (stderr == nullptr) {
    stderr = saved;
    perror("open_memstream");
    abort();
  }
  call();
  fclose(stderr);
  stderr = saved;
  std::string text(told, toldSize);
  free(told);
  return text;
}
