// config.qwk read by the program's own reader, with where its counts lie, and additions written into the
// file's own bytes.
#include "configedit.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

ConfigNumber number(const ConfigCount& count) {
  return {count.announced, count.token.kind == CONFIG_TOKEN, count.token.begin, count.token.end};
}

bool whitespaceAt(std::string_view bytes, size_t at) { return isConfigWhitespace(static_cast<uint8_t>(bytes[at])); }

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
  const uint8_t* data = reinterpret_cast<const uint8_t*>(file.bytes.data());
  file.contentsEnd = configContentsLength(data, file.bytes.size());
  ConfigReader reader;
  startConfigMemoryReader(reader, data, file.contentsEnd);
  // The program's own reading, into tables of the program's own shape: the import sees the values the
  // program sees, to the byte.
  const auto table = std::make_unique<BoardEntry[]>(MAX_BOARDS);
  int16_t count = 0;
  ConfigLayout layout;
  readConfigTables(reader, table.get(), count, &layout);

  file.boardCount = number(layout.boards);
  for (int16_t i = 0; i < count; i++) {
    const BoardEntry& entry = table[i];
    ConfigBoard board{entry.baseDirectory, entry.boardDirectory, entry.boardName, number(layout.conferences[i]), {},
                      layout.boardEnds[i]};
    for (int16_t j = 0; j < entry.conferenceCount; j++) {
      board.conferences.push_back({entry.conferences[j].fileName, entry.conferences[j].description});
    }
    file.boards.push_back(std::move(board));
  }
  file.end = layout.end;
  file.cutShort = layout.cutShort;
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
    if (offset > 0 && !whitespaceAt(bytes, offset - 1)) out.append(lineEnd);
    bool first = true;
    for (; e < edits.size() && edits[e].offset == offset && edits[e].erase == 0; e++) {
      for (const std::string& token : edits[e].tokens) {
        if (!first) out.append(lineEnd);
        out.append(token);
        first = false;
      }
    }
    if (offset == bytes.size() || (offset < file.contentsEnd && !whitespaceAt(bytes, offset))) out.append(lineEnd);
  }
  out.append(bytes.substr(copied));
  return out;
}
