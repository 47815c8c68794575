// The files of the MAILDIG directory as an import writes them: replacement through a file beside the
// old one, the directories on the way to a file, and the import's lock.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "packet/files.h"

// The file beside `path` that its new contents are written to before they replace it.
std::string tempPathFor(const std::string& path);

// The new contents of a file, written into tempPathFor(path) and put in the file's place by commit(),
// flushed to the disk first, so that `path` holds either its old contents or all the new ones. An
// existing file keeps its permissions. Until commit() succeeds `path` is untouched; a replacement that
// fails or is dropped removes its temporary file.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool begin(const std::string& path, std::string& problem);
  bool write(std::string_view data, std::string& problem);
  bool commit(std::string& problem);
  void abandon();
  // The temporary file, open for reading back what was written; -1 before begin() and after the end.
  int fd() const { return fd_; }

 private:
  bool fail(std::string& problem);

  std::string path_;
  int fd_ = -1;
  bool existed_ = false;
};

// Writes `parts` one after the other as the new contents of `path`, through a FileReplacement. On
// failure `path` is untouched and `problem` set.
bool replaceFile(const std::string& path, std::span<const std::string_view> parts, std::string& problem);

// Creates the missing directories on the way to the file at `path`; adds each directory whose entries
// changed (the parents of those created) to `changed`.
bool makeParentDirectories(const std::string& path, std::set<std::string>& changed, std::string& problem);

// Flushes a directory's entries (renames and new files in it) to the disk.
bool syncDirectory(const std::string& directory, std::string& problem);

// The directory of a path, "." for a bare name.
std::string parentOf(const std::string& path);

// Takes the import lock of the current directory, held until the process ends; false, with `problem`
// set, when another import holds it.
bool lockCurrentDirectory(std::string& problem);
