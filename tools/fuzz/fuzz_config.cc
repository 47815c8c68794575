// Fuzzes the readers of config.qwk: any bytes as config.qwk. Whatever the file holds, the tables must
// come out within their limits with every string ended inside its field, every message path must fit,
// and the pick lists must show and copy nothing but the bytes of their entries. A window of any size
// reads the same tables, maildig-import reads the same values and counts where its tokens lie, and the
// entries it adds read back in the program after those already there.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/tokens.h"
#include "configedit.h"
#include "form/fields.h"
#include "form/focus.h"
#include "fuzzfile.h"
#include "screen/headless.h"
#include "screen/screen.h"

namespace {

template <size_t N>
bool endedInside(const char (&field)[N]) {
  return memchr(field, '\0', N) != nullptr;
}

int16_t pickedField;

// While a pick list waits for a key, row 23 shows the entry's text and blanks after it.
void checkPickRow() {
  bool known = false;
  const int16_t count = pickedField == FIELD_BOARD ? boardCount : boardTable[selectedBoard].conferenceCount;
  for (int16_t n = 0; n < count && !known; n++) {
    const char* text =
        pickedField == FIELD_BOARD ? boardTable[n].boardName : boardTable[selectedBoard].conferences[n].description;
    const size_t length = strlen(text);
    bool same = true;
    for (int16_t c = 0; c < static_cast<int16_t>(length) && same; c++)
      same = cellChar(STATUS_ROW, c) == static_cast<uint8_t>(text[c]);
    for (int16_t c = static_cast<int16_t>(length); c < 20 && same; c++) same = cellChar(STATUS_ROW, c) == ' ';
    known = same;
  }
  FUZZ_CHECK(known);
}

void pick(int16_t field, int downs) {
  headlessReset();
  for (int i = 0; i < downs; i++) headlessPushKeys({KEY_DOWN});
  headlessPushKeys({KEY_CR});
  pickedField = field;
  headlessWatch(checkPickRow);
  int16_t cursor = 0;
  pickFromList(field, cursor);
  headlessWatch(nullptr);
  const int16_t count = field == FIELD_BOARD ? boardCount : boardTable[selectedBoard].conferenceCount;
  if (count <= 0) return;
  const char* text = field == FIELD_BOARD ? boardTable[selectedBoard].boardDirectory
                                          : boardTable[selectedBoard].conferences[selectedConference].fileName;
  FUZZ_CHECK(memcmp(fieldTable[field].buffer, text, strlen(text)) == 0);
}

// The tables as loadConfig filled them from the fuzz input.
int16_t programCount;
BoardEntry programTable[MAX_BOARDS];

bool sameNumber(const ConfigNumber& number, const ConfigCount& count) {
  return number.value == count.announced && number.present == (count.token.kind == CONFIG_TOKEN) &&
         number.begin == count.token.begin && number.end == count.token.end;
}

// The file's own reading through a window as small as a sign and its digit, or a few bytes more, so that
// tokens and whitespace meet the window's end at every offset.
void checkSmallWindow(const uint8_t* data, size_t size, size_t capacity, const ConfigFile& file) {
  const int fd = memoryFile(data, size);
  uint8_t window[32];
  ConfigReader reader;
  startConfigFileReader(reader, fd, window, capacity);
  static BoardEntry table[MAX_BOARDS];
  memset(table, 0, sizeof table);
  int16_t count = 0;
  ConfigLayout layout;
  readConfigTables(reader, table, count, &layout);
  close(fd);
  FUZZ_CHECK(count == programCount && memcmp(table, programTable, sizeof table) == 0);
  FUZZ_CHECK(sameNumber(file.boardCount, layout.boards));
  for (size_t b = 0; b < file.boards.size(); b++) {
    FUZZ_CHECK(sameNumber(file.boards[b].conferenceCount, layout.conferences[b]));
    FUZZ_CHECK(file.boards[b].end == layout.boardEnds[b]);
  }
  FUZZ_CHECK(file.end == layout.end && file.cutShort == layout.cutShort);
}

// Whether the boards hold the values of the tables, entry for entry.
bool sameAsTables(const std::vector<ConfigBoard>& boards, const BoardEntry* table, int16_t count) {
  if (boards.size() != static_cast<size_t>(count)) return false;
  for (int16_t b = 0; b < count; b++) {
    const ConfigBoard& board = boards[b];
    const BoardEntry& entry = table[b];
    if (board.baseDirectory != entry.baseDirectory || board.boardDirectory != entry.boardDirectory ||
        board.boardName != entry.boardName || board.conferences.size() != static_cast<size_t>(entry.conferenceCount))
      return false;
    for (size_t c = 0; c < board.conferences.size(); c++) {
      if (board.conferences[c].fileName != entry.conferences[c].fileName ||
          board.conferences[c].description != entry.conferences[c].description)
        return false;
    }
  }
  return true;
}

// maildig-import's reading holds the program's values, and its counts lie within the contents.
void checkImportReading(const ConfigFile& file) {
  FUZZ_CHECK(sameAsTables(file.boards, programTable, programCount));
  std::vector<ConfigNumber> counts{file.boardCount};
  for (const ConfigBoard& b : file.boards) counts.push_back(b.conferenceCount);
  for (const ConfigNumber& n : counts) {
    FUZZ_CHECK(n.begin <= n.end && n.end <= file.contentsEnd);
    FUZZ_CHECK(n.present ? n.end > n.begin : n.begin == n.end && n.value == 0);
  }
}

// A conference added to every board with room, and a board when the file has room for one, read back in
// the program after every entry already there, and the bytes after the contents are kept.
void checkAdditions(const ConfigFile& file) {
  if (file.cutShort) return;
  std::vector<ConfigBoard> expected = file.boards;
  std::vector<std::vector<ConfigConference>> added(file.boards.size());
  for (size_t b = 0; b < file.boards.size(); b++) {
    if (conferenceRoom(file.boards[b]) == 0) continue;
    added[b].push_back({"NEW" + std::to_string(b) + ".MSG", "Added"});
    expected[b].conferences.push_back(added[b].back());
  }
  std::vector<NewBoard> boards;
  if (boardRoom(file) > 0) {
    boards.push_back({"boards/", "PKT", "Packet_board", {{"C0001.MSG", "Main"}}});
    expected.push_back({"boards/", "PKT", "Packet_board", {}, boards[0].conferences, 0});
  }
  const std::string rendered = renderConfig(file, added, boards);
  const size_t tail = file.bytes.size() - file.contentsEnd;
  FUZZ_CHECK(rendered.size() >= tail &&
             rendered.compare(rendered.size() - tail, tail, file.bytes, file.contentsEnd) == 0);
  enterFuzzDirectory();
  writeFuzzFile("config.qwk", reinterpret_cast<const uint8_t*>(rendered.data()), rendered.size());
  memset(boardTable, 0, sizeof boardTable);
  boardCount = 0;
  FUZZ_CHECK(loadConfig() == STATUS_NONE);
  leaveFuzzDirectory();
  FUZZ_CHECK(sameAsTables(expected, boardTable, boardCount));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enterFuzzDirectory();
  writeFuzzFile("config.qwk", data, size);
  memset(boardTable, 0, sizeof boardTable);
  boardCount = selectedBoard = selectedConference = 0;
  FUZZ_CHECK(loadConfig() == STATUS_NONE);
  leaveFuzzDirectory();
  programCount = boardCount;
  memcpy(programTable, boardTable, sizeof boardTable);

  FUZZ_CHECK(boardCount >= 0 && boardCount <= MAX_BOARDS);
  for (const BoardEntry& board : boardTable) {
    FUZZ_CHECK(endedInside(board.baseDirectory) && endedInside(board.boardDirectory) && endedInside(board.boardName));
    FUZZ_CHECK(board.conferenceCount >= 0 && board.conferenceCount <= MAX_CONFERENCES);
    for (const ConferenceEntry& conference : board.conferences)
      FUZZ_CHECK(endedInside(conference.fileName) && endedInside(conference.description));
  }
  for (selectedBoard = 0; selectedBoard < MAX_BOARDS; selectedBoard++) {
    for (selectedConference = 0; selectedConference < MAX_CONFERENCES; selectedConference++) {
      buildMessagePath();
      FUZZ_CHECK(endedInside(messagePath));
    }
  }

  // The pick lists as the user meets them: a board a few entries down, then one of its conferences.
  selectedBoard = selectedConference = 0;
  const int downs = size > 0 ? data[size - 1] % 13 : 0;
  pick(FIELD_BOARD, downs);
  pick(FIELD_CONFERENCE, downs * 7);

  const ConfigFile file = parseConfig(std::string(reinterpret_cast<const char*>(data), size));
  checkImportReading(file);
  checkSmallWindow(data, size, 2 + (size > 0 ? data[size - 1] >> 4 : 0), file);
  checkAdditions(file);
  return 0;
}
