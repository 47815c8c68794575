// Reading config.qwk and composing the message path.
#include "config/config.h"

#include <unistd.h>

#include "base/dospath.h"
#include "base/statusindex.h"

// Turns the tokens of config.qwk into boardTable and joins names from the chosen entries into
// messagePath. loadConfig opens the file, starts a reader over a fixed window and hands it to
// readConfigTables, which can also record where the counts and boards lie. buildMessagePath takes
// its board and conference from the two selection indices, so they must be set, and lie within the
// tables, before it is called.
BoardEntry boardTable[MAX_BOARDS];
int16_t boardCount;
int16_t selectedBoard;
int16_t selectedConference;
char messagePath[MESSAGE_PATH_SIZE];

namespace {

// config.qwk is read through this window, whatever its size.
uint8_t configWindow[4096];

}  // namespace

void readConfigTables(ConfigReader& reader, BoardEntry* table, int16_t& count, ConfigLayout* layout) {
  ConfigLayout scratch;
  ConfigLayout& where = layout != nullptr ? *layout : scratch;
  where.cutShort = false;
  // An empty file announces nothing: only the reads after the number of boards can be cut short.
  const auto noteEnd = [&where](ConfigToken token) { where.cutShort = where.cutShort || token.kind == CONFIG_END; };

  where.boards.token = readConfigNumber(reader, &count);
  where.boards.announced = count;
  // Clamped before the loop, since i indexes both the table and the layout's arrays of MAX_BOARDS:
  // 12 becomes 10 and -3 becomes 0. The number before clamping stays in announced.
  count = clampConfigCount(count, MAX_BOARDS);
  for (int16_t i = 0; i < count; i++) {
    BoardEntry& board = table[i];
    noteEnd(readConfigText(reader, board.baseDirectory, sizeof board.baseDirectory));
    noteEnd(readConfigText(reader, board.boardDirectory, sizeof board.boardDirectory));
    noteEnd(readConfigText(reader, board.boardName, sizeof board.boardName));
    ConfigCount& conferences = where.conferences[i];
    // Zeroed first because readConfigNumber stores nothing at the end of the contents or at a
    // token such as a lone sign, and the conference loop runs on this value.
    conferences.announced = 0;
    conferences.token = readConfigNumber(reader, &conferences.announced);
    noteEnd(conferences.token);
    board.conferenceCount = clampConfigCount(conferences.announced, MAX_CONFERENCES);
    // Conferences beyond the table are still read, so that the next board starts at its own tokens.
    for (int16_t j = 0; j < conferences.announced; j++) {
      ConferenceEntry dropped;
      ConferenceEntry& conference = j < MAX_CONFERENCES ? board.conferences[j] : dropped;
      noteEnd(readConfigText(reader, conference.fileName, sizeof conference.fileName));
      noteEnd(readConfigText(reader, conference.description, sizeof conference.description));
    }
    where.boardEnds[i] = reader.position;
  }
  where.end = reader.position;
}

int16_t loadConfig() {
  const int fd = openDosPath("config.qwk");
  if (fd < 0) return STATUS_NO_CONFIG;
  ConfigReader reader;
  startConfigFileReader(reader, fd, configWindow, sizeof configWindow);
  readConfigTables(reader, boardTable, boardCount, nullptr);
  close(fd);
  return STATUS_NONE;
}

void buildMessagePath() {
  const BoardEntry& board = boardTable[selectedBoard];
  composeMessagePath(board, board.conferences[selectedConference], messagePath);
}

// The fit rests on every field holding its NUL within its own array, as readConfigText leaves it.
void composeMessagePath(const BoardEntry& board, const ConferenceEntry& conference, char (&path)[MESSAGE_PATH_SIZE]) {
  char* out = path;
  for (const char* p = board.baseDirectory; *p != '\0';) *out++ = *p++;
  for (const char* p = board.boardDirectory; *p != '\0';) *out++ = *p++;
  *out++ = '\\';
  for (const char* p = conference.fileName; *p != '\0';) *out++ = *p++;
  *out = '\0';
}
