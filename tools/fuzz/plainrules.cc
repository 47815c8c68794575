// The search rules read plainly: recursion for the levels, one record at a time for the file.
#include "plainrules.h"

#include <string_view>

#include "qwk/layout.h"

namespace {

constexpr int64_t BLOCK = BLOCK_SIZE;
constexpr int64_t MOST_TEXT_BLOCKS = 127;

bool occurs(const std::string& term, std::string_view text) {
  return text.substr(0, text.find('\0')).find(term) != std::string_view::npos;
}

// One level of an expression: its term and its mode, 4 for each "!", replaced by 1 for an "&" or 2
// for an "|" that ends the level.
struct Level {
  std::string term;
  int mode = 0;
};

std::vector<Level> levels(const std::string& e) {
  std::vector<Level> out(1);
  for (char c : e) {
    if (c == '!') {
      out.back().mode += 4;
    } else if (c == '(' || c == ')') {
      continue;  // dropped wherever they stand
    } else if (c == '&' || c == '|') {
      out.back().mode = c == '&' ? 1 : 2;
      out.emplace_back();
    } else {
      out.back().term += c;
    }
  }
  return out;
}

// The value of the levels from index on: each level's hit combined with the value of the rest.
bool evaluate(const std::vector<Level>& e, size_t index, std::string_view text) {
  const Level& l = e[index];
  const bool rest = index + 1 < e.size() && evaluate(e, index + 1, text);
  bool hit = occurs(l.term, text);
  int mode = l.mode;
  if (mode >= 4) {
    hit = !hit;
    mode -= 4;
  }
  if (mode == 1) return hit && rest;
  if (mode == 2) return hit || rest;
  return hit;
}

int64_t blockCount(const std::string& header) {
  size_t p = HEADER_BLOCK_COUNT.offset;
  const size_t end = p + HEADER_BLOCK_COUNT.width;
  while (p < end && (header[p] == ' ' || header[p] == '\t')) p++;
  bool negative = false;
  if (p < end && (header[p] == '+' || header[p] == '-')) negative = header[p++] == '-';
  int64_t count = 0;
  for (; p < end && header[p] >= '0' && header[p] <= '9'; p++) count = count * 10 + (header[p] - '0');
  return negative ? -count : count;
}

}  // namespace

bool plainMatch(const std::string& expression, const std::string& text) {
  return evaluate(levels(expression), 0, text);
}

int plainBalance(const std::string& expression) {
  int balance = 0;
  for (char c : expression) balance += c == '(' ? 1 : c == ')' ? -1 : 0;
  return balance;
}

PlainRecord plainRead(const std::string& file, int64_t offset) {
  const int64_t size = static_cast<int64_t>(file.size());
  PlainRecord r;
  if (offset + BLOCK > size) {
    r.header = offset < size ? file.substr(offset) : std::string();
    r.header.resize(BLOCK, ' ');
    r.next = -1;
    return r;
  }
  r.header = file.substr(offset, BLOCK);
  const int64_t count = blockCount(r.header);
  const int64_t blocks = count < 1 ? 0 : count - 1;
  const int64_t read = blocks < MOST_TEXT_BLOCKS ? blocks : MOST_TEXT_BLOCKS;
  const int64_t available = (size - offset - BLOCK) / BLOCK;
  r.text = file.substr(offset + BLOCK, (read < available ? read : available) * BLOCK);
  r.next = offset + BLOCK + blocks * BLOCK;
  return r;
}

std::vector<int64_t> plainScan(const std::string& file, const std::string& expression, size_t limit) {
  const std::vector<Level> e = levels(expression);
  std::vector<int64_t> matches;
  for (int64_t offset = 0; matches.size() < limit;) {
    const PlainRecord r = plainRead(file, offset);
    if (r.next < 0) break;
    if (evaluate(e, 0, r.text)) matches.push_back(offset);
    offset = r.next;
  }
  return matches;
}
