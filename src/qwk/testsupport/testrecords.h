// Test support: message records in the QWK layout for the tests of every program, written by the
// programs' own header writer (qwk/headerfields.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "qwk/headerfields.h"

// One message; the fields that make two messages the same have distinct defaults.
struct TestMessage {
  uint16_t conference = 0;
  int32_t number = 1;
  std::string subject = "Subject";
  std::string text = "Hello\xE3";  // the text bytes
  std::string from = "SENDER";
  std::string to = "ALL";
  std::string date = "01-02-94";
  std::string time = "12:34";
  int32_t reference = 0;         // the number of the message replied to; 0 for none
  std::string countField = "";  // the block count's bytes, cut or blank-padded; empty: the text's count
};

// The header block of the message.
std::string testHeader(const TestMessage& message);
// The header and the text blocks, the last one filled up with `fill`: blanks, as the QWK layout has it,
// or the NULs that some packets put there.
std::string testRecord(const TestMessage& message, char fill = ' ');
// A record of each text, the other fields left at their defaults.
std::string testFile(std::initializer_list<std::string> texts);

// A block with the field's bytes replaced by text, from the field's start.
std::string withField(std::string block, HeaderField field, const std::string& text);
// A block of the text, filled up with blanks: a banner or a line of text where a header might stand.
std::string blankFilledBlock(const std::string& text);

// Random records to about size bytes, for the tests that compare ways of reading a file: texts of
// words (cat, dog, digits, line ends), some with a NUL, some with a text block that is a copy of a
// header; replies to earlier messages; dates that do not parse; header-only records, counts of no
// digits and counts above 128 whose last blocks are passed over. The file ends inside a record.
std::string randomTestFile(std::mt19937& random, size_t size);
