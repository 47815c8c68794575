// Fuzzes the configuration reader: any bytes as config.qwk. Whatever the file holds, the tables must
// come out within their limits with every string ended inside its field, every message path must fit,
// and the pick lists must show and copy nothing but the bytes of their entries.
#include <cstring>

#include "config/config.h"
#include "form/fields.h"
#include "form/focus.h"
#include "fuzzfile.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "screen/status.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enterFuzzDirectory();
  writeFuzzFile("config.qwk", data, size);
  memset(boardTable, 0, sizeof boardTable);
  boardCount = selectedBoard = selectedConference = 0;
  FUZZ_CHECK(loadConfig() == STATUS_NONE);
  leaveFuzzDirectory();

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
  return 0;
}
