// Test support: a fresh working directory for a test, and files written into it.
#pragma once

#include <string>

// Writes the bytes as the whole file; throws when it cannot, which fails the test that called it.
void writeTestFile(const std::string& path, const std::string& bytes);

// A fresh directory that is the current directory while the object lives.
class TestDirectory {
 public:
  TestDirectory();
  ~TestDirectory();
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};
