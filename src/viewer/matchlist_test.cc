// Tests of the scan that fills the match list, without the program's screen or form around it.
#include "viewer/matchlist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/testsupport/testdirectory.h"
#include "qwk/testsupport/testrecords.h"

namespace {

// Scans a small real file twice with the same globals, to show that the list is rebuilt by each
// scan and that the progress sink receives the caller's context.
void noteProgress(void* context, int64_t recordsRead) { *static_cast<int64_t*>(context) = recordsRead; }

TEST(ScanForMatches, FillsTheListAfreshAndHandsTheEngineItsProgressSink) {
  TestDirectory directory;
  writeTestFile("conf", testFile({"a cat", "a dog", "a cat"}));
  const int fd = open("conf", O_RDONLY);
  ASSERT_GE(fd, 0);
  Expression expression;
  prepareExpression("cat", &expression);
  int64_t recordsRead = 0;
  scanForMatches(fd, expression, noteProgress, &recordsRead);
  EXPECT_EQ(matchCount, 2);
  EXPECT_EQ(matchOffsets[0], 0);
  // Each record here is a 128-byte header and one 128-byte text block, so the third starts at 512.
  EXPECT_EQ(matchOffsets[1], 2 * 256);
  EXPECT_EQ(recordsRead, 3);

  prepareExpression("fish", &expression);
  scanForMatches(fd, expression, noteProgress, &recordsRead);
  // The two matches of the first scan must be gone.
  EXPECT_EQ(matchCount, -1);
  close(fd);
}

}  // namespace
