// Test helpers: message records and files in the QWK layout, and a temporary working directory.
#pragma once

#include <string>

struct TestMessage {
  std::string text;            // the text bytes; the last block is filled up with blanks
  std::string subject = "Subject";
  std::string from = "SENDER";
  std::string to = "ALL";
  std::string date = "01-02-94";
  std::string time = "12:34";
  std::string countField;      // the six bytes of the block count; empty: the right count, left-justified
};

// One header block for the message.
std::string testHeader(const TestMessage& message);
// The header and the text blocks of the message.
std::string testRecord(const TestMessage& message);
// A record for each text.
std::string testFile(std::initializer_list<std::string> texts);

void writeTestFile(const std::string& path, const std::string& bytes);

// The bytes with every letter in its small form, by the Unicode letters that code page 437 shows: a
// capital whose small letter the code page also has becomes that small letter.
std::string caseFolded(const std::string& bytes);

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
