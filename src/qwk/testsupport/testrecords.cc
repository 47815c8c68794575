// Test records through the header writer, and random files of them.
#include "qwk/testsupport/testrecords.h"

#include "qwk/headerfields.h"
#include "qwk/qwkmessage.h"

std::string testHeader(const TestMessage& m) {
  MessageFields fields;
  fields.number = m.number;
  fields.date = m.date;
  fields.time = m.time;
  fields.to = m.to;
  fields.from = m.from;
  fields.subject = m.subject;
  fields.reference = m.reference;
  fields.conference = m.conference;
  uint8_t header[BLOCK_SIZE];
  writeHeader(header, fields, textBlocksFor(m.text.size()) + 1);
  // This replaces the count worked out from the text, so a test can have a header that disagrees
  // with the blocks behind it.
  if (!m.countField.empty()) putHeaderText(header, HEADER_BLOCK_COUNT, m.countField);
  return {reinterpret_cast<const char*>(header), BLOCK_SIZE};
}

std::string testRecord(const TestMessage& m, char fill) {
  std::string text = m.text;
  // The text is rounded up to whole blocks: 6 bytes become 128, 129 become 256, and an empty text
  // adds none.
  text.resize(static_cast<size_t>(textBlocksFor(text.size()) * BLOCK_SIZE), fill);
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

std::string randomTestFile(std::mt19937& random, size_t size) {
  static const char* const words[] = {"cat", "dog", " ", "\xE3", "a", "the", "12", "  3 "};
  std::string file;
  for (int32_t n = 1; file.size() < size; n++) {
    TestMessage m;
    m.number = n;
    m.text.clear();
    if (random() % 7 == 0) m.date = "xx-xx-xx";
    // The reference falls in 1 to n - 1, always an earlier message; n > 1 also keeps the divisor
    // from being 0.
    if (n > 1 && random() % 4 == 0) m.reference = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(n - 1));
    const size_t length = random() % 900;
    while (m.text.size() < length) {
      if (random() % 40 == 0) {
        TestMessage inner;
        inner.countField = std::to_string(random() % 12);
        // The copied header has to start on a block boundary, where a real one could stand: a text
        // of 130 bytes is first padded to 256.
        m.text.resize((m.text.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE, ' ');
        m.text += testHeader(inner);
      }
      m.text += words[random() % std::size(words)];
    }
    if (!m.text.empty() && random() % 50 == 0) m.text[random() % m.text.size()] = '\0';
    // Gives 0 or a count from 130 to 329, always beyond the 128 blocks that are read.
    const size_t passedOver = random() % 30 == 0 ? 130 + random() % 200 : 0;
    if (passedOver > 0) m.countField = std::to_string(passedOver);
    else if (random() % 30 == 0) m.countField = random() % 2 ? "      " : "1";
    std::string record = testRecord(m);
    // The texts made above fill at most 10 blocks, so this only lengthens the record, to exactly
    // the blocks its count names.
    if (passedOver > 0) record.resize(passedOver * BLOCK_SIZE, 'c');
    file += record;
  }
  file.resize(file.size() - random() % 400);
  return file;
}

// Exactly text.size() bytes are replaced, so the block keeps its length, and a text shorter than
// the field leaves the field's remaining bytes as they were.
std::string withField(std::string block, HeaderField field, const std::string& text) {
  return block.replace(static_cast<size_t>(field.offset), text.size(), text);
}

// A text longer than a block is cut to BLOCK_SIZE.
std::string blankFilledBlock(const std::string& text) {
  std::string block = text;
  block.resize(BLOCK_SIZE, ' ');
  return block;
}
