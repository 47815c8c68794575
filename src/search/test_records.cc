// Test helpers for message files.
#include "search/test_records.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/cp437.h"
#include "search/record.h"

namespace {

// Builds message files in memory and writes them to disk for tests. testFile calls testRecord for
// each text, which joins the block of testHeader and the text padded to whole blocks; put fills a
// header field, cutting a value that is too long and padding a short one with blanks. A relative
// path given to writeTestFile lands in the current directory, so a TestDirectory has to exist
// before it to catch the file.
void put(std::string& block, HeaderField field, const std::string& value) {
  for (size_t i = 0; i < static_cast<size_t>(field.width); i++) block[field.offset + i] = i < value.size() ? value[i] : ' ';
}

// Rounds up: 0 bytes need no block, 128 need one and 129 need two.
size_t textBlocks(const std::string& text) { return (text.size() + BLOCK_SIZE - 1) / BLOCK_SIZE; }

// The small letter of a capital of ASCII, Latin-1 or Greek, else the character itself.
uint32_t smallLetter(uint32_t c) {
  const bool ascii = c >= 'A' && c <= 'Z';
  // 0xD7, the multiplication sign, stands among the capitals and has no small letter.
  const bool latin = c >= 0xC0 && c <= 0xDE && c != 0xD7;
  const bool greek = c >= 0x391 && c <= 0x3A9 && c != 0x3A2;
  return ascii || latin || greek ? c + 0x20 : c;
}

}  // namespace

std::string caseFolded(const std::string& bytes) {
  static const std::string table = [] {
    std::string t(256, '\0');
    for (int b = 1; b < 256; b++) {
      // A capital whose small letter the code page lacks keeps its own byte.
      const int small = unicodeToCp437(smallLetter(cp437ToUnicode(static_cast<uint8_t>(b))));
      t[b] = static_cast<char>(small > 0 ? small : b);
    }
    return t;
  }();
  std::string out = bytes;
  for (char& c : out) c = table[static_cast<uint8_t>(c)];
  return out;
}

std::string testHeader(const TestMessage& m) {
  std::string header(BLOCK_SIZE, ' ');
  put(header, HEADER_NUMBER, "      1");
  put(header, HEADER_DATE, m.date);
  put(header, HEADER_TIME, m.time);
  put(header, HEADER_TO, m.to);
  put(header, HEADER_FROM, m.from);
  put(header, HEADER_SUBJECT, m.subject);
  // The count includes the header block: a text of 5 bytes gives 2.
  const std::string count = m.countField.empty() ? std::to_string(textBlocks(m.text) + 1) : m.countField;
  put(header, HEADER_BLOCK_COUNT, count);
  header[HEADER_ACTIVE.offset] = static_cast<char>(ACTIVE_MESSAGE);
  return header;
}

std::string testRecord(const TestMessage& m) {
  std::string text = m.text;
  text.resize(textBlocks(text) * BLOCK_SIZE, ' ');
  return testHeader(m) + text;
}

std::string testFile(std::initializer_list<std::string> texts) {
  std::string file;
  for (const std::string& text : texts) {
    TestMessage m;
    m.text = text;
    file += testRecord(m);
  }
  return file;
}

void writeTestFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

TestDirectory::TestDirectory() {
  // mkdtemp writes the name it chose over the X's, so pattern is the real path afterwards.
  char pattern[] = "/tmp/maildig-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TestDirectory::~TestDirectory() {
  // Goes back first, so that the process does not stand in a directory that is being removed.
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(path_);
}
