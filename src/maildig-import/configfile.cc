// The program's reading rules for config.qwk, replayed with positions, and additions written into the
// file's own bytes.
#include "configfile.h"

#include <algorithm>
#include <string_view>

namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int16_t clamp(int16_t value, int16_t limit) { return value < 0 ? 0 : value > limit ? limit : value; }

// The token reader of the program: text tokens cut to their width but consumed whole, numbers of 16
// bits held at the nearest limit, and a number read that meets no number stores nothing.
struct Reader {
  std::string_view contents;
  size_t position = 0;
  bool ranOut = false;  // a read met the end of the contents

  void skipWhitespace() {
    while (position < contents.size() && isWhitespace(contents[position])) position++;
  }

  std::string text(size_t width) {
    skipWhitespace();
    if (position == contents.size()) {
      ranOut = true;
      return {};
    }
    const size_t begin = position;
    while (position < contents.size() && !isWhitespace(contents[position])) position++;
    return std::string(contents.substr(begin, std::min(width, position - begin)));
  }

  bool digitAt(size_t at) const { return at < contents.size() && contents[at] >= '0' && contents[at] <= '9'; }

  ConfigNumber number() {
    skipWhitespace();
    ConfigNumber n;
    n.begin = n.end = position;
    if (position == contents.size()) {
      ranOut = true;
      return n;
    }
    size_t at = position;
    bool negative = false;
    if (contents[at] == '+' || contents[at] == '-') {
      negative = contents[at] == '-';
      at++;
    }
    if (!digitAt(at)) return n;
    int32_t value = 0;
    for (; digitAt(at); at++) {
      if (value < 100000) value = value * 10 + (contents[at] - '0');
    }
    if (negative) value = -value;
    n.value = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    n.present = true;
    n.end = position = at;
    return n;
  }
};

int room(const ConfigNumber& count, int limit) {
  if (count.value > limit) return 0;
  return count.value < 0 ? limit : limit - count.value;
}

// Tokens to insert at a place of the file, or the text that replaces the bytes [offset, offset + erase).
struct Edit {
  size_t offset;
  size_t erase;
  std::vector<std::string> tokens;
};

// A count that was missing is inserted where the program looked for it.
void setCount(std::vector<Edit>& edits, const ConfigNumber& count, int value) {
  edits.push_back({count.begin, count.end - count.begin, {std::to_string(value)}});
}

void addTokens(std::vector<Edit>& edits, size_t offset, const std::vector<ConfigConference>& conferences) {
  Edit edit{offset, 0, {}};
  for (const ConfigConference& c : conferences) {
    edit.tokens.push_back(c.fileName);
    edit.tokens.push_back(c.description);
  }
  edits.push_back(std::move(edit));
}

}  // namespace

ConfigFile parseConfig(std::string bytes) {
  ConfigFile file;
  file.bytes = std::move(bytes);
  file.contentsEnd = std::min(file.bytes.find('\x1A'), file.bytes.size());
  Reader r{std::string_view(file.bytes).substr(0, file.contentsEnd)};

  file.boardCount = r.number();
  r.ranOut = false;  // an empty file announces nothing
  const int16_t boards = clamp(file.boardCount.value, MAX_BOARDS);
  for (int16_t i = 0; i < boards; i++) {
    ConfigBoard board;
    board.baseDirectory = r.text(BASE_DIRECTORY_WIDTH);
    board.boardDirectory = r.text(BOARD_DIRECTORY_WIDTH);
    board.boardName = r.text(BOARD_NAME_WIDTH);
    board.conferenceCount = r.number();
    // Conferences beyond the table are read and dropped, as the program does.
    for (int16_t j = 0; j < board.conferenceCount.value; j++) {
      ConfigConference conference;
      conference.fileName = r.text(FILE_NAME_WIDTH);
      conference.description = r.text(DESCRIPTION_WIDTH);
      if (j < MAX_CONFERENCES) board.conferences.push_back(std::move(conference));
    }
    board.end = r.position;
    file.boards.push_back(std::move(board));
  }
  file.end = r.position;
  file.cutShort = r.ranOut;
  return file;
}

int conferenceRoom(const ConfigBoard& board) { return room(board.conferenceCount, MAX_CONFERENCES); }

int boardRoom(const ConfigFile& file) { return room(file.boardCount, MAX_BOARDS); }

std::string renderConfig(const ConfigFile& file, const std::vector<std::vector<ConfigConference>>& added,
                         const std::vector<NewBoard>& newBoards) {
  std::vector<Edit> edits;
  for (size_t i = 0; i < added.size() && i < file.boards.size(); i++) {
    if (added[i].empty()) continue;
    const ConfigBoard& board = file.boards[i];
    setCount(edits, board.conferenceCount, static_cast<int>(board.conferences.size() + added[i].size()));
    addTokens(edits, board.end, added[i]);
  }
  if (!newBoards.empty()) {
    setCount(edits, file.boardCount, static_cast<int>(file.boards.size() + newBoards.size()));
    Edit edit{file.end, 0, {}};
    for (const NewBoard& b : newBoards) {
      edit.tokens.insert(edit.tokens.end(), {b.baseDirectory, b.boardDirectory, b.boardName,
                                             std::to_string(b.conferences.size())});
      for (const ConfigConference& c : b.conferences) {
        edit.tokens.push_back(c.fileName);
        edit.tokens.push_back(c.description);
      }
    }
    edits.push_back(std::move(edit));
  }
  // Edits at one place keep the order they were made in: a count before the conferences after it,
  // the last board's conferences before the boards that follow it.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.offset < b.offset; });

  const std::string_view bytes = file.bytes;
  const bool crlf = bytes.find("\r\n") != std::string_view::npos || bytes.find('\n') == std::string_view::npos;
  const std::string_view lineEnd = crlf ? "\r\n" : "\n";
  std::string out;
  size_t copied = 0;
  for (size_t e = 0; e < edits.size();) {
    const size_t offset = edits[e].offset;
    out.append(bytes.substr(copied, offset - copied));
    copied = offset;
    if (edits[e].erase > 0) {
      out.append(edits[e].tokens.front());
      copied += edits[e].erase;
      e++;
      continue;
    }
    // Every insertion at this place as one run of lines, set apart from the tokens on either side.
    if (offset > 0 && !isWhitespace(bytes[offset - 1])) out.append(lineEnd);
    bool first = true;
    for (; e < edits.size() && edits[e].offset == offset && edits[e].erase == 0; e++) {
      for (const std::string& token : edits[e].tokens) {
        if (!first) out.append(lineEnd);
        out.append(token);
        first = false;
      }
    }
    if (offset == bytes.size() || (offset < file.contentsEnd && !isWhitespace(bytes[offset]))) out.append(lineEnd);
  }
  out.append(bytes.substr(copied));
  return out;
}
