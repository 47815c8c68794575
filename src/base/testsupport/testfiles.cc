// Whole files and snapshots of directories, without the test framework, so that a fuzz target can
// use them too.
#include "base/testsupport/testfiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

// Reads whole files as byte strings and gathers a directory tree into one map: snapshot starts
// collect with an empty prefix, and collect calls itself for subdirectories, adding regular files
// through readFile under their relative paths.
bool fileExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

namespace {

void collect(const std::string& directory, const std::string& prefix, Snapshot& files) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    struct stat status;
    // lstat does not follow symbolic links, so a link counts as neither directory nor file here,
    // and a link to a parent cannot make the recursion endless.
    if (lstat(path.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      collect(path, prefix + name + "/", files);
    } else if (S_ISREG(status.st_mode)) {
      files[prefix + name] = readFile(path);
    }
  }
  closedir(dir);
}

}  // namespace

Snapshot snapshot(const std::string& directory) {
  Snapshot files;
  collect(directory, "", files);
  return files;
}
