// Test records through the header writer.
#include "qwk/testsupport/testrecords.h"

#include "qwk/headerfields.h"
#include "qwk/qwkmessage.h"

// Builds message records for tests: the header comes from the programs' own writer, the padded
// text follows it, and a file is such records end to end.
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
  // Written over the computed count, so a test can make the count disagree with the text.
  if (!m.countField.empty()) putHeaderText(header, HEADER_BLOCK_COUNT, m.countField);
  return {reinterpret_cast<const char*>(header), BLOCK_SIZE};
}

std::string testRecord(const TestMessage& m, char fill) {
  std::string text = m.text;
  // The default text of 6 bytes grows to 128; a text of exactly 128 gets no fill.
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
