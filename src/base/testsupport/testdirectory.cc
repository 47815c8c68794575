// A test's working directory and its files.
#include "base/testsupport/testdirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// Creates missing parent directories first: for "a/b/c" it makes "a", then "a/b". The search
// starts at 1 so that an absolute path's leading slash yields no empty name. A failed mkdir is
// ignored, since the directory may already exist.
void writeTestFile(const std::string& path, const std::string& bytes) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) throw std::runtime_error("cannot write " + path);
}

TestDirectory::TestDirectory(const std::string& inside) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/maildig-test-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the new directory's name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  root_ = pattern;
  path_ = inside.empty() ? root_ : root_ + "/" + inside;
  if (!inside.empty()) std::filesystem::create_directory(path_);
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TestDirectory::~TestDirectory() {
  std::error_code ignored;
  // Leaves the directory before removing it; the error_code overloads report failures without
  // throwing from the destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(root_, ignored);
}
