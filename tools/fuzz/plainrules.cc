// The search rules read plainly: recursion for the levels, one record at a time for the file.
#include "plainrules.h"

#include "qwk/layout.h"

namespace {

constexpr int64_t BLOCK = BLOCK_SIZE;
constexpr int64_t MOST_TEXT_BLOCKS = 127;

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
bool evaluate(const std::vector<Level>& e, size_t index, const std::string& text, bool wholeWord) {
  const Level& l = e[index];
  const bool rest = index + 1 < e.size() && evaluate(e, index + 1, text, wholeWord);
  bool hit = plainOccurs(l.term, text, wholeWord);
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

bool plainWordByte(uint8_t byte) {
  if (byte < 0x80)
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_';
  // By their glyphs: Ç ü é â ä à å ç ê ë è ï î ì Ä Å É æ Æ ô ö ò û ù ÿ Ö Ü, ƒ, á í ó ú ñ Ñ ª º,
  // α ß Γ Σ σ µ τ Φ Θ Ω δ φ ε, ⁿ.
  static const std::string LETTERS =
      "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
      "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9F\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7"
      "\xE0\xE1\xE2\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xED\xEE\xFC";
  return LETTERS.find(static_cast<char>(byte)) != std::string::npos;
}

std::vector<std::pair<size_t, size_t>> plainOccurrences(const std::string& term, const std::string& text,
                                                        bool wholeWord) {
  std::vector<std::pair<size_t, size_t>> spans;
  if (term.empty()) return spans;
  const std::string searched = text.substr(0, text.find('\0'));
  for (size_t at = 0; at + term.size() <= searched.size(); at++) {
    if (searched.compare(at, term.size(), term) != 0) continue;
    const size_t end = at + term.size();
    const bool before = at > 0 && plainWordByte(static_cast<uint8_t>(searched[at - 1]));
    const bool after = end < searched.size() && plainWordByte(static_cast<uint8_t>(searched[end]));
    if (!wholeWord || (!before && !after)) spans.emplace_back(at, end);
  }
  return spans;
}

bool plainOccurs(const std::string& term, const std::string& text, bool wholeWord) {
  return term.empty() || !plainOccurrences(term, text, wholeWord).empty();
}

bool plainMatch(const std::string& expression, const std::string& text, bool wholeWord) {
  return evaluate(levels(expression), 0, text, wholeWord);
}

std::vector<std::string> plainShownTerms(const std::string& expression) {
  const std::vector<Level> e = levels(expression);
  std::vector<std::string> shown;
  for (size_t l = 0; l < e.size(); l++)
    if (!e[l].term.empty() && !(l + 1 == e.size() && e[l].mode >= 4)) shown.push_back(e[l].term);
  return shown;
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
    if (evaluate(e, 0, r.text, false)) matches.push_back(offset);
    offset = r.next;
  }
  return matches;
}
