// Test support: a fresh working directory for a test, and files written into it.
#pragma once

#include <string>

// Writes the bytes as the whole file, creating the directories on the way; throws when it cannot, which
// fails the test that called it.
void writeTestFile(const std::string& path, const std::string& bytes);

// A fresh directory under TMPDIR (or /tmp) that is the current directory while the object lives, and
// is removed with everything in it after. With `inside`, the directory of that name in it is the
// current one instead, with room beside it for what the test keeps apart (packets, say).
class TestDirectory {
 public:
  TestDirectory() : TestDirectory("") {}
  explicit TestDirectory(const std::string& inside);
  ~TestDirectory();
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  // The current directory, absolute.
  const std::string& path() const { return path_; }
  // An absolute path beside it, in the fresh directory.
  std::string beside(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
  std::string path_;
  std::string previous_;
};
