// The reference scan: one record at a time through stdio, each term found with std::string_view::find.
#include "reference.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int BLOCK = 128;
constexpr int64_t MAX_TEXT_BLOCKS = 127;

// Takes one term up to the first operator and hands all that follows to itself as one right
// operand, so there is no precedence: a&b|c is a&(b|c). Parentheses are skipped, and spaces stay
// part of the term.
bool evaluateLevel(std::string_view expression, size_t start, std::string_view text) {
  std::string term;
  int mode = 0;
  bool rest = false;
  for (size_t i = start; i < expression.size(); i++) {
    const char c = expression[i];
    if (c == '!') {
      mode += 4;
    } else if (c == '(' || c == ')') {
      continue;
    } else if (c == '&' || c == '|') {
      mode = c == '&' ? 1 : 2;
      rest = evaluateLevel(expression, i + 1, text);
      break;
    } else {
      term += c;
    }
  }
  // An empty term is found at position 0, so an empty expression matches every text.
  bool hit = text.find(term) != std::string_view::npos;
  if (mode >= 4) {
    hit = !hit;
    mode -= 4;
  }
  if (mode == 1) return hit && rest;
  if (mode == 2) return hit || rest;
  return hit;
}

}  // namespace

int64_t referenceBlockCount(const char* header) {
  // The field has no terminator, so the index bound of 6 ends the parse; six digits at most cannot
  // overflow.
  const char* field = header + 116;
  int i = 0;
  while (i < 6 && (field[i] == ' ' || field[i] == '\t')) i++;
  bool negative = false;
  if (i < 6 && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int64_t value = 0;
  while (i < 6 && field[i] >= '0' && field[i] <= '9') value = value * 10 + (field[i++] - '0');
  return negative ? -value : value;
}

bool referenceMatch(std::string_view expression, std::string_view text) {
  return evaluateLevel(expression, 0, text);
}

ReferenceResult referenceScan(const std::string& path, std::string_view searchField) {
  ReferenceResult result;
  std::string_view expression = searchField;
  while (!expression.empty() && expression.back() == ' ') expression.remove_suffix(1);
  int balance = 0;
  for (char c : expression) balance += c == '(' ? 1 : c == ')' ? -1 : 0;

  // Opened before the balance is judged, so a missing file is reported ahead of a parenthesis
  // mismatch.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    result.status = ReferenceStatus::NO_FILE;
    return result;
  }
  if (balance != 0) {
    result.status = ReferenceStatus::PAREN_MISMATCH;
    return result;
  }
  std::vector<char> text(MAX_TEXT_BLOCKS * BLOCK);
  char header[BLOCK];
  while (std::fread(header, 1, BLOCK, file.get()) == BLOCK) {
    const int64_t count = referenceBlockCount(header);
    // The count includes the header block: 3 means 256 bytes of text, and 1, 0 or a negative count
    // means none.
    const int64_t textBlocks = count < 1 ? 0 : count - 1;
    const int64_t readBlocks = textBlocks < MAX_TEXT_BLOCKS ? textBlocks : MAX_TEXT_BLOCKS;
    const size_t got = std::fread(text.data(), 1, static_cast<size_t>(readBlocks * BLOCK), file.get());
    // A block cut short by the end of the file is dropped: 300 bytes read leave 256.
    std::string_view body(text.data(), got / BLOCK * BLOCK);
    body = body.substr(0, body.find('\0'));
    // Steps over text beyond the cap so that the next read starts at a header: a count of 200
    // skips 72 blocks.
    if (textBlocks > readBlocks) std::fseek(file.get(), (textBlocks - readBlocks) * BLOCK, SEEK_CUR);
    if (referenceMatch(expression, body) && ++result.matches == REFERENCE_MAX_MATCHES) break;
  }
  return result;
}
