// Reading a command line with standard error caught in memory.
#include "test_options.h"

#include <cstdio>
#include <cstdlib>

ParsedLine parseLine(std::vector<std::string> args) {
  args.insert(args.begin(), "maildig-search");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ParsedLine p{};
  // getopt_long writes to stderr, which glibc lets a program point at another stream.
  char* told = nullptr;
  size_t toldSize = 0;
  FILE* const saved = stderr;
  stderr = open_memstream(&told, &toldSize);
  if (stderr == nullptr) {
    stderr = saved;
    perror("open_memstream");
    abort();
  }
  p.result = parseOptions(static_cast<int>(args.size()), argv.data(), &p.options, &p.error, &p.usage);
  fclose(stderr);
  stderr = saved;
  p.told.assign(told, toldSize);
  free(told);
  return p;
}
