// Generation of the demo board: a thread-aware stream of messages per conference, with the scripted
// messages at their places, written as QWK records.
#include "demoboard.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "composer.h"
#include "qwk/cp437text.h"
#include "qwk/qwkmessage.h"
#include "scripts.h"

// Order matters here: a conference's place in its board gives its number, and both indexes enter
// its seed, so an insertion changes what follows it. The message count must be positive, since the
// average time step is a year divided by it.
const std::vector<DemoBoard> demoBoards = {
    {"RETRONET", "RetroNet_BBS", "RetroNet BBS · Node 1 · 555-0142 (1:234/56)",
     {
         {"GENERAL.MSG", "General_chat", 3000, &generalTopic, &hardwareTopic},
         {"HARDWARE.MSG", "Hardware_help", 400, &hardwareTopic, &generalTopic},
         {"PROGRAM.MSG", "Programming", 300, &programmingTopic, &hardwareTopic},
         {"FORSALE.MSG", "For_sale", 200, &forsaleTopic, &generalTopic},
     }},
    {"STARPORT", "Starport_Online", "Starport Online · where the nerds dock (1:234/99)",
     {
         {"GAMES.MSG", "Door_games", 300, &gamesTopic, &generalTopic},
         {"SCIFI.MSG", "Science_fiction", 250, &scifiTopic, &gamesTopic},
         {"HAMRADIO.MSG", "Ham_radio", 200, &hamradioTopic, &hardwareTopic},
         {"ARTSCENE.MSG", "ANSI_art", 60, &artTopic, &generalTopic},
     }},
};

namespace {

constexpr uint64_t DEMO_SEED = 19940103;
constexpr int FIRST_YEAR = 1994;

std::string lowered(const char* name) {
  std::string text(name);
  // tolower is undefined for most negative values, which a plain char can hold, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "MM-DD-YY" and "HH:MM" of a minute counted from the first of January of FIRST_YEAR.
void formatClock(int64_t minute, std::string& date, std::string& time) {
  // The day is counted from 0 and loses whole months until it falls within one. Minute 2955 is day
  // 2 and 75 minutes, so it gives 01-03-94 and 01:15.
  int64_t day = minute / (24 * 60);
  int year = FIRST_YEAR, month = 1;
  for (;;) {
    // Enough for the years from FIRST_YEAR up to 2099.
    const bool leap = year % 4 == 0;
    const int monthDays[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day < monthDays[month - 1]) break;
    day -= monthDays[month - 1];
    if (++month > 12) {
      month = 1;
      year++;
    }
  }
  char buffer[40];  // room for any three ints, so that the compiler sees nothing can be cut
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d", month, static_cast<int>(day) + 1, year % 100);
  date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(minute / 60 % 24), static_cast<int>(minute % 60));
  time = buffer;
}

std::string scriptedText(const ScriptedMessage& script) {
  std::string text;
  for (const char* line : script.lines) {
    text += cp437(line);
    text += static_cast<char>(LINE_END);
  }
  return text;
}

// Position counts from 0, while message numbers count from 1. Null means the place gets a
// generated message.
const ScriptedMessage* scriptAt(const DemoConference& conference, int position) {
  for (const ScriptedMessage& script : scriptedMessages)
    if (script.position == position && std::string(script.fileName) == conference.fileName) return &script;
  return nullptr;
}

// The number of the scripted message that a scripted reply ("Re: SUBJECT") answers: the last one
// before it in its conference from its addressee on that subject; 0 for none.
int32_t scriptedReference(const ScriptedMessage& reply) {
  const std::string subject = reply.subject;
  if (!subject.starts_with("Re: ")) return 0;
  // One below the first position, 0, so that finding nothing returns 0.
  int answered = -1;
  for (const ScriptedMessage& s : scriptedMessages) {
    // Skipping positions up to the one already found makes the latest win, whatever the table
    // order.
    if (std::string(s.fileName) != reply.fileName || s.position >= reply.position || s.position <= answered) continue;
    // The answered message may open the thread or be a reply itself: Re: X is matched by X and by
    // Re: X.
    if (std::string(s.from) == reply.to && (s.subject == subject || s.subject == subject.substr(4))) answered = s.position;
  }
  return answered + 1;
}

// The records of one conference. Replies answer one of the last few generated messages, quoting it.
std::string conferenceRecords(const DemoBoard& board, const DemoConference& conference, uint16_t number,
                              Random& random) {
  std::string records;
  std::deque<Quotable> recent;
  // The messages are spread over about a year.
  const int64_t averageStep = 365 * 24 * 60 / conference.messages;
  // The clock starts in the first half of 3 January, before the first step is added.
  int64_t minute = 2 * 24 * 60 + random.below(12 * 60);
  for (int position = 0; position < conference.messages; position++) {
    // With 3000 messages averageStep is 175, so a step is 1 to 350 minutes; the least of 1 keeps
    // the times strictly rising.
    minute += 1 + random.below(static_cast<int>(2 * averageStep));
    MessageFields fields;
    fields.number = position + 1;
    fields.conference = number;
    fields.logicalNumber = static_cast<uint16_t>(position + 1);
    formatClock(minute, fields.date, fields.time);
    if (const ScriptedMessage* script = scriptAt(conference, position)) {
      fields.from = cp437(script->from);
      fields.to = cp437(script->to);
      fields.subject = cp437(script->subject);
      fields.reference = scriptedReference(*script);
      appendMessage(records, fields, scriptedText(*script));
      // Scripted messages never enter recent, so generated ones do not quote or answer them.
      continue;
    }
    const Author& author = random.pick(authors);
    const Quotable* quoted = nullptr;
    std::string to = "All", subject;
    if (!recent.empty() && random.chance(0.55)) {
      // Points into recent, so it must be used up before pop_front below can drop the element.
      quoted = &recent[static_cast<size_t>(random.below(static_cast<int>(recent.size())))];
      // Authors do not reply to themselves; the message opens a new subject instead.
      if (quoted->from == author.name) quoted = nullptr;
    }
    if (quoted) {
      to = quoted->from;
      subject = quoted->subject;
      fields.reference = quoted->number;
    } else {
      subject = cp437(random.pick(conference.topic->subjects));
      if (random.chance(0.35)) to = random.pick(authors).name;
      if (to == author.name) to = "All";
    }
    const Composition message =
        composeMessage(author, to, *conference.topic, *conference.aside, quoted, board.origin, random);
    fields.from = cp437(author.name);
    fields.to = cp437(to);
    // recent keeps the subject without its prefix, so a reply to a reply still carries a single
    // Re: mark.
    fields.subject = quoted ? "Re: " + subject : subject;
    appendMessage(records, fields, message.text);
    recent.push_back({author.name, subject, fields.number, message.sentences});
    if (recent.size() > 12) recent.pop_front();
  }
  return records;
}

bool writeFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in a failed state, so this one test after the flush
  // covers all three steps.
  if (out.flush()) return true;
  error = "cannot write " + path;
  return false;
}

}  // namespace

std::string demoMessagePath(const std::string& directory, const DemoBoard& board, const DemoConference& conference) {
  return directory + "/boards/" + lowered(board.boardDirectory) + "/" + lowered(conference.fileName);
}

// Writes the record files first and the configuration last, and stops at the first failure,
// leaving files already written in place. The configuration holds the board count, then for each
// board its directories, name and conference count, followed by two lines per conference.
bool writeDemoBoard(const std::string& directory, std::string& error) {
  std::string config = std::to_string(demoBoards.size()) + "\r\n";
  for (size_t b = 0; b < demoBoards.size(); b++) {
    const DemoBoard& board = demoBoards[b];
    config += std::string(DEMO_BASE_DIRECTORY) + "\r\n" + board.boardDirectory + "\r\n" + board.boardName + "\r\n" +
              std::to_string(board.conferences.size()) + "\r\n";
    // An error here goes unreported, as a missing directory makes writeFile fail and set error.
    std::error_code ignored;
    std::filesystem::create_directories(directory + "/boards/" + lowered(board.boardDirectory), ignored);
    for (size_t c = 0; c < board.conferences.size(); c++) {
      const DemoConference& conference = board.conferences[c];
      config += std::string(conference.fileName) + "\r\n" + conference.description + "\r\n";
      // Each conference has a seed of its own, so that changing one leaves the others as they were.
      Random random(DEMO_SEED + 1000 * b + c);
      // Conference numbers start again at 1 in each board.
      const std::string records = conferenceRecords(board, conference, static_cast<uint16_t>(c + 1), random);
      if (!writeFile(demoMessagePath(directory, board, conference), records, error)) return false;
    }
  }
  return writeFile(directory + "/config.qwk", config, error);
}
