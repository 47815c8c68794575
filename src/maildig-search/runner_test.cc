// The search of several files side by side: whatever the number of workers and however small the
// batches they hand over, every match of every file in the order of the files, the threads after
// their scan, the counts at each file's end, and a file that cannot be opened among them; and files
// searched in pieces by several workers, which give what one worker gives.
#include "runner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"
#include "qwk/testsupport/testrecords.h"

namespace {

// What the calling thread is handed, as lines that compare whole.
struct Recorder final : SearchPrinter {
  std::vector<std::string> lines;

  void match(size_t file, const ConferenceResult& result, int64_t offset) override {
    lines.push_back(std::to_string(file) + " at " + std::to_string(offset) + ", index of " +
                    std::to_string(result.index.offsets.size()));
  }
  void end(size_t file, const ConferenceResult& result) override {
    lines.push_back(std::to_string(file) + (result.fd < 0 ? " missing: " + result.problem
                                                          : " end " + std::to_string(result.matches) + ", undated " +
                                                                std::to_string(result.undated)));
  }
};

TestMessage message(int32_t number, const char* text, int32_t reference = 0, const char* date = "01-02-94") {
  TestMessage m;
  m.number = number;
  m.text = text;
  m.reference = reference;
  m.date = date;
  return m;
}

// Records of one block of text each, 256 bytes.
struct File {
  const char* path;
  std::vector<TestMessage> messages;  // none: the file is missing
};

std::vector<File> files() {
  File many{"many", {}}, none{"none", {}}, some{"some", {}}, last{"last", {}};
  for (int32_t n = 1; n <= 40; n++) many.messages.push_back(message(n, "a cat\xE3"));
  for (int32_t n = 1; n <= 5; n++) none.messages.push_back(message(n, "a dog\xE3"));
  // The even ones reply to the match before them, which gives them to the threads.
  for (int32_t n = 1; n <= 10; n++) some.messages.push_back(message(n, n % 2 ? "a cat\xE3" : "a dog\xE3", n % 2 ? 0 : n - 1));
  // Every fifth a date that does not parse.
  for (int32_t n = 1; n <= 25; n++) last.messages.push_back(message(n, "a cat\xE3", 0, n % 5 ? "01-02-94" : "xx-xx-xx"));
  return {many, none, {"gone", {}}, some, last};
}

enum Mode { LIST, EXPORT, DATED, THREAD, COUNT, FIRST };  // EXPORT: with the index

// What the files give in a mode, read off the table plainly.
std::vector<std::string> expected(const std::vector<File>& base, Mode mode) {
  std::vector<std::string> lines;
  for (size_t f = 0; f < base.size(); f++) {
    const std::vector<TestMessage>& messages = base[f].messages;
    if (messages.empty()) {
      lines.push_back(std::to_string(f) + " missing: No such file or directory");
      continue;
    }
    int64_t matches = 0, undated = 0;
    bool anyMatch = false;
    for (const TestMessage& m : messages) anyMatch = anyMatch || m.text.find("cat") != std::string::npos;
    for (size_t r = 0; r < messages.size(); r++) {
      const TestMessage& m = messages[r];
      bool match = m.text.find("cat") != std::string::npos;
      if (mode == DATED && match && m.date == "xx-xx-xx") match = false, undated++;
      if (mode == THREAD) match = anyMatch;  // every message of such a file is in a thread of a match
      if (!match || (mode == FIRST && matches == 1)) continue;
      matches++;
      if (mode != COUNT && mode != FIRST)
        lines.push_back(std::to_string(f) + " at " + std::to_string(r * 256) + ", index of " +
                        std::to_string(mode == THREAD || mode == EXPORT ? messages.size() : 0));
    }
    lines.push_back(std::to_string(f) + " end " + std::to_string(matches) + ", undated " + std::to_string(undated));
  }
  return lines;
}

TEST(BaseSearch, EveryMatchInTheOrderOfTheFilesWhateverTheWorkersAndTheBatches) {
  TestDirectory directory;
  const std::vector<File> base = files();
  std::vector<Conference> conferences;
  for (const File& f : base) {
    std::string bytes;
    for (const TestMessage& m : f.messages) bytes += testRecord(m);
    if (!f.messages.empty()) writeTestFile(f.path, bytes);
    conferences.push_back({std::nullopt, f.path, -1});
  }
  Expression expression;
  prepareExpression("cat", &expression);
  for (const Mode mode : {LIST, EXPORT, DATED, THREAD, COUNT, FIRST}) {
    for (const size_t batch : {size_t{1}, size_t{3}, MATCH_BATCH}) {
      for (const int jobs : {1, 2, 5}) {
        const BaseSearch search{.conferences = &conferences,
                                .expression = &expression,
                                .filter = {"", "", "", mode == DATED ? 19940101 : 0, 0},
                                .keepOffsets = mode != COUNT && mode != FIRST,
                                .firstOnly = mode == FIRST,
                                .jobs = jobs,
                                .index = mode == THREAD || mode == EXPORT,
                                .thread = mode == THREAD,
                                .batch = batch};
        Recorder recorder;
        runBaseSearch(search, recorder);
        EXPECT_EQ(recorder.lines, expected(base, mode)) << "mode " << mode << ", batch " << batch << ", jobs " << jobs;
      }
    }
  }
}

// Large files among small ones and a missing one, searched in pieces of a few blocks, each mode many
// times over, so that the workers take the pieces in many orders: every line as one worker gives it.
TEST(BaseSearch, FilesInPiecesGiveWhatOneWorkerGives) {
  TestDirectory directory;
  std::mt19937 random(42);
  const char* const names[] = {"large", "small", "gone", "larger", "last"};
  const size_t sizes[] = {300 * 1024, 2 * 1024, 0, 700 * 1024, 100 * 1024};
  std::vector<Conference> conferences;
  for (size_t f = 0; f < std::size(names); f++) {
    if (sizes[f] > 0) writeTestFile(names[f], randomTestFile(random, sizes[f]));
    conferences.push_back({std::nullopt, names[f], -1});
  }
  Expression expression;
  prepareExpression("cat&!dog|the", &expression);
  for (const Mode mode : {LIST, EXPORT, DATED, THREAD, COUNT, FIRST}) {
    BaseSearch search{.conferences = &conferences,
                      .expression = &expression,
                      .filter = {"", "", "", mode == DATED ? 19940101 : 0, 0},
                      .keepOffsets = mode != COUNT && mode != FIRST,
                      .firstOnly = mode == FIRST,
                      .jobs = 1,
                      .index = mode == THREAD || mode == EXPORT,
                      .thread = mode == THREAD,
                      .batch = 7};
    Recorder one;
    runBaseSearch(search, one);
    for (int round = 0; round < 20; round++) {
      search.jobs = 2 + round % 7;
      search.pieceSize = static_cast<int64_t>(1 + random() % 100) * BLOCK_SIZE;
      Recorder many;
      runBaseSearch(search, many);
      ASSERT_EQ(many.lines, one.lines) << "mode " << mode << ", jobs " << search.jobs << ", pieces of " << search.pieceSize;
    }
  }
}

}  // namespace
