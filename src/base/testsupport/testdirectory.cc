// A test's working directory and its files.
#include "base/testsupport/testdirectory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// The path is taken relative to the current directory, which a live TestDirectory makes its own.
void writeTestFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

TestDirectory::TestDirectory() {
  // mkdtemp writes the unique name over the X's, so the pattern is a writable array and goes into
  // path_ only afterwards.
  char pattern[] = "/tmp/maildig-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TestDirectory::~TestDirectory() {
  // Goes back first, so that the process does not stand in a directory being removed.
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(path_);
}
