// One packet's import: read and check it, find each conference its file and its place in config.qwk,
// append the new messages, then list the new conferences. Message files are in place before
// config.qwk names them, so that an interrupted import leaves every file old or whole and new.
#include "importer.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "configfile.h"
#include "qwk/cp437text.h"
#include "control.h"
#include "files.h"
#include "messages.h"
#include "packet.h"
#include "progress.h"

namespace {

constexpr const char* CONFIG_NAME = "config.qwk";
constexpr size_t CONFIG_LIMIT = size_t{1} << 20;
constexpr const char* BOARDS_BASE = "boards/";
constexpr size_t PACKET_ID_WIDTH = 8;
// A packet's boards: its ID, then the ID with 2 to 9 for the conferences that do not fit.
constexpr int MAX_PACKET_BOARDS = 9;

bool sameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string boardDirectoryOf(const std::string& id, int part) {
  return part == 0 ? id : id + static_cast<char>('1' + part);
}

std::string sanitiseId(std::string_view text) {
  std::string id;
  for (char c : text) {
    if (id.size() == PACKET_ID_WIDTH) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ') c = '_';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') id.push_back(c);
  }
  for (char c : id) {
    if (c != '_' && c != '-') return id;
  }
  return {};
}

// CP437 text as UTF-8 for the report.
std::string displayText(std::string_view text) {
  std::string out;
  appendUtf8(out, text);
  return out;
}

// Characters of UTF-8 text, for the columns of the report.
int utf8Width(const std::string& text) {
  int width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A conference of the packet that holds messages, and where they go.
struct Target {
  const PacketConference* conference = nullptr;
  std::vector<Record> records;
  std::string fileName;     // its file's token in config.qwk
  std::string description;  // its description token, for a new entry
  int part = -1;            // the board of the packet's family it belongs to; -1: no room anywhere
  int configBoard = -1;     // that board in config.qwk, or -1
  int newBoard = -1;        // or that board among the new ones
  bool listed = false;      // config.qwk names the file already
  std::string path;         // the file on this file system
  size_t added = 0;
  size_t present = 0;
  bool stored = false;      // every message of it is in its file
};

// A board of the packet's family: one in config.qwk, or one this import adds.
struct FamilyBoard {
  int configBoard = -1;
  int newBoard = -1;
  int room = 0;
};

class PacketImport {
 public:
  PacketImport(const std::string& path, FILE* report, FILE* problems)
      : path_(path), report_(report), problems_(problems) {}

  ImportOutcome run() {
    if (!readPacket(path_, files_, text_) || !parseControl(files_.control, control_, text_)) {
      problem("%s", text_.c_str());
      return ImportOutcome::NOTHING;
    }
    id_ = packetDirectory(control_.packetId, path_);
    boardName_ = control_.boardName.empty() ? id_ : configToken(control_.boardName, BOARD_NAME_WIDTH);
    collectTargets();

    std::string bytes;
    const ReadStatus read = readWholeFile(findCaseless(".", CONFIG_NAME), CONFIG_LIMIT, bytes, text_);
    if (read == ReadStatus::FAILED) {
      problem("%s; nothing was imported", text_.c_str());
      return ImportOutcome::NOTHING;
    }
    const ConfigFile config = parseConfig(std::move(bytes));
    place(config);
    store();
    list(config);
    printReport();

    bool anyStored = false;
    for (const Target& t : targets_) anyStored = anyStored || t.stored;
    if (problemCount_ == 0) return ImportOutcome::IMPORTED;
    return anyStored ? ImportOutcome::PARTLY : ImportOutcome::NOTHING;
  }

 private:
  __attribute__((format(printf, 2, 3))) void problem(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(problems_, "maildig-import: %s: ", path_.c_str());
    vfprintf(problems_, format, args);
    fputc('\n', problems_);
    va_end(args);
    problemCount_++;
  }

  // The conferences that hold messages, in the order of CONTROL.DAT, each with its records in packet
  // order; damaged parts and messages of conferences the list does not name are reported.
  void collectTargets() {
    const MessageScan scan = scanMessages(bytesOf(files_.messages), true);
    for (const Damage& d : scan.damage) {
      switch (d.kind) {
        case DamageKind::RUNS_PAST_END:
          problem("MESSAGES.DAT: the record at byte %zu runs past the end of the file; it was not imported",
                  d.offset);
          break;
        case DamageKind::NOT_A_RECORD:
          problem("MESSAGES.DAT: bytes %zu to %zu hold no message record; they were skipped", d.offset,
                  d.offset + d.length - 1);
          break;
        case DamageKind::TRAILING_BYTES:
          problem("MESSAGES.DAT: the last %zu bytes are not a whole record; they were skipped", d.length);
          break;
      }
    }
    std::map<uint16_t, std::vector<Record>> byConference;
    for (const Record& r : scan.records) byConference[r.conference].push_back(r);
    for (const PacketConference& c : control_.conferences) {
      auto found = byConference.find(c.number);
      if (found == byConference.end()) continue;
      Target t;
      t.conference = &c;
      t.records = std::move(found->second);
      char name[16];
      snprintf(name, sizeof name, "C%04u.MSG", c.number);
      t.fileName = name;
      t.description = c.name.empty() ? configToken("Conference " + std::to_string(c.number), DESCRIPTION_WIDTH)
                                      : configToken(c.name, DESCRIPTION_WIDTH);
      targets_.push_back(std::move(t));
      byConference.erase(found);
    }
    for (const auto& [number, records] : byConference) {
      problem("%zu message%s of conference %u, which CONTROL.DAT does not list, %s not imported", records.size(),
              records.size() == 1 ? "" : "s", number, records.size() == 1 ? "was" : "were");
    }
  }

  // Finds each target its board: the one whose conference list names its file, else the first board
  // of the family with room, else a new board of the family while config.qwk has room for one.
  void place(const ConfigFile& config) {
    FamilyBoard family[MAX_PACKET_BOARDS];
    for (size_t b = 0; b < config.boards.size(); b++) {
      const ConfigBoard& board = config.boards[b];
      if (!sameCaseless(board.baseDirectory, "boards/") && !sameCaseless(board.baseDirectory, "boards\\")) continue;
      for (int part = 0; part < MAX_PACKET_BOARDS; part++) {
        if (family[part].configBoard < 0 && sameCaseless(board.boardDirectory, boardDirectoryOf(id_, part))) {
          family[part] = {static_cast<int>(b), -1, config.cutShort ? 0 : conferenceRoom(board)};
          break;
        }
      }
    }
    for (Target& t : targets_) {
      for (int part = 0; part < MAX_PACKET_BOARDS && !t.listed; part++) {
        if (family[part].configBoard < 0) continue;
        for (const ConfigConference& c : config.boards[family[part].configBoard].conferences) {
          if (sameCaseless(c.fileName, t.fileName)) {
            t.listed = true;
            t.part = part;
            break;
          }
        }
      }
    }
    int boardsLeft = config.cutShort ? 0 : boardRoom(config);
    std::vector<std::string> unplaced;
    size_t unplacedMessages = 0;
    for (Target& t : targets_) {
      if (t.listed) continue;
      for (int part = 0; part < MAX_PACKET_BOARDS && t.part < 0; part++) {
        if (family[part].room > 0) t.part = part;
      }
      for (int part = 0; part < MAX_PACKET_BOARDS && t.part < 0 && boardsLeft > 0; part++) {
        if (family[part].configBoard >= 0 || family[part].newBoard >= 0) continue;
        family[part] = {-1, static_cast<int>(newBoards_.size()), MAX_CONFERENCES};
        newBoards_.push_back({BOARDS_BASE, boardDirectoryOf(id_, part), boardName_, {}});
        boardsLeft--;
        t.part = part;
      }
      if (t.part < 0) {
        unplaced.push_back(std::to_string(t.conference->number));
        unplacedMessages += t.records.size();
        continue;
      }
      family[t.part].room--;
    }
    for (Target& t : targets_) {
      if (t.part < 0) continue;
      const FamilyBoard& f = family[t.part];
      std::string dosPath = BOARDS_BASE + boardDirectoryOf(id_, t.part);
      if (f.configBoard >= 0) {
        const ConfigBoard& board = config.boards[f.configBoard];
        dosPath = board.baseDirectory + board.boardDirectory;
      }
      t.path = resolveDosPath(dosPath + "\\" + t.fileName);
      t.configBoard = f.configBoard;
      t.newBoard = f.newBoard;
    }
    if (config.cutShort && !unplaced.empty()) {
      problem("config.qwk ends before the boards and conferences it announces, so nothing can be added to "
              "it; %zu messages of conferences %s were not imported",
              unplacedMessages, join(unplaced).c_str());
    } else if (!unplaced.empty()) {
      problem("config.qwk has no room for conferences %s (at most %d boards of %d conferences, %d boards for "
              "one packet); their %zu messages were not imported",
              join(unplaced).c_str(), MAX_BOARDS, MAX_CONFERENCES, MAX_PACKET_BOARDS, unplacedMessages);
    }
  }

  static std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
  }

  // Appends each placed target's new messages to its file, through a file beside it, and flushes the
  // directories whose entries changed.
  void store() {
    uint64_t work = 0;
    for (const Target& t : targets_) {
      if (t.part < 0) continue;
      struct stat status;
      if (stat(t.path.c_str(), &status) == 0) work += static_cast<uint64_t>(status.st_size);
      for (const Record& r : t.records) work += r.length;
    }
    Progress progress(path_ + ": writing", work);
    std::set<std::string> changed;
    for (Target& t : targets_) {
      if (t.part >= 0) storeTarget(t, changed, progress);
    }
    for (const std::string& directory : changed) {
      if (!syncDirectory(directory, text_)) problem("%s", text_.c_str());
    }
  }

  void storeTarget(Target& t, std::set<std::string>& changed, Progress& progress) {
    std::string old;
    if (!makeParentDirectories(t.path, changed, text_) ||
        readWholeFile(t.path, std::numeric_limits<size_t>::max(), old, text_) == ReadStatus::FAILED) {
      problem("%s; the messages of conference %u were not imported", text_.c_str(), t.conference->number);
      return;
    }
    const MessageScan existing = scanMessages(bytesOf(old), false);
    if (!existing.damage.empty()) {
      problem("%s holds no whole record at byte %zu; it was left as it is and the messages of conference %u "
              "were not added to it",
              t.path.c_str(), existing.damage.front().offset, t.conference->number);
      return;
    }
    std::set<std::string> keys;
    for (const Record& r : existing.records) keys.insert(messageKey(bytesOf(old).data() + r.offset));
    std::string added;
    uint64_t presentBytes = 0;
    for (const Record& r : t.records) {
      const std::string_view record = std::string_view(files_.messages).substr(r.offset, r.length);
      if (keys.insert(messageKey(bytesOf(record).data())).second) {
        added.append(record);
        t.added++;
      } else {
        presentBytes += r.length;
        t.present++;
      }
    }
    if (!added.empty()) {
      const std::string_view parts[] = {old, added};
      if (!replaceFile(t.path, parts, &progress, text_)) {
        problem("%s; the messages of conference %u were not imported", text_.c_str(), t.conference->number);
        t.added = t.present = 0;
        return;
      }
      changed.insert(parentOf(t.path));
    } else {
      progress.advance(old.size());
    }
    progress.advance(presentBytes);
    t.stored = true;
  }

  // Names the newly stored files in config.qwk, replacing it in one rename.
  void list(const ConfigFile& config) {
    std::vector<std::vector<ConfigConference>> added(config.boards.size());
    std::vector<NewBoard> boards = newBoards_;
    std::vector<Target*> listing;
    for (Target& t : targets_) {
      if (t.listed || !t.stored) continue;
      const ConfigConference entry{t.fileName, t.description};
      if (t.configBoard >= 0) {
        added[t.configBoard].push_back(entry);
      } else {
        boards[t.newBoard].conferences.push_back(entry);
      }
      listing.push_back(&t);
    }
    if (listing.empty()) return;
    std::erase_if(boards, [](const NewBoard& b) { return b.conferences.empty(); });
    const std::string rendered = renderConfig(config, added, boards);
    const std::string_view parts[] = {rendered};
    const std::string name = findCaseless(".", CONFIG_NAME);
    if (replaceFile(name, parts, nullptr, text_) && syncDirectory(".", text_)) {
      for (Target* t : listing) t->listed = true;
      return;
    }
    std::vector<std::string> numbers;
    for (Target* t : listing) {
      numbers.push_back(std::to_string(t->conference->number));
      t->stored = false;
    }
    problem("%s; conferences %s are in their files but not on the lists; import the packet again",
            text_.c_str(), join(numbers).c_str());
  }

  // One line per conference, names and files in columns as wide as the longest of them.
  void printReport() {
    fprintf(report_, "%s: %s, packet %s\n", path_.c_str(), displayText(control_.boardName).c_str(), id_.c_str());
    if (targets_.empty()) fprintf(report_, "  no messages\n");
    std::vector<std::string> names, files;
    int nameWidth = 0, fileWidth = 0;
    for (const Target& t : targets_) {
      names.push_back(displayText(t.conference->name.empty() ? "Conference " + std::to_string(t.conference->number)
                                                             : t.conference->name));
      files.push_back(t.part < 0 ? "-" : t.path);
      nameWidth = std::max(nameWidth, utf8Width(names.back()));
      fileWidth = std::max(fileWidth, utf8Width(files.back()));
    }
    for (size_t i = 0; i < targets_.size(); i++) {
      const Target& t = targets_[i];
      fprintf(report_, "  %s%*s  %s%*s  ", names[i].c_str(), nameWidth - utf8Width(names[i]), "", files[i].c_str(),
              fileWidth - utf8Width(files[i]), "");
      if (t.stored) {
        fprintf(report_, "%zu added, %zu already present\n", t.added, t.present);
      } else {
        fprintf(report_, "%zu not imported\n", t.records.size());
      }
    }
  }

  std::string path_;
  FILE* report_;
  FILE* problems_;
  int problemCount_ = 0;
  std::string text_;  // the problem of the last step that failed
  PacketFiles files_;
  ControlFile control_;
  std::string id_;
  std::string boardName_;
  std::vector<Target> targets_;
  std::vector<NewBoard> newBoards_;  // the boards of the family that config.qwk does not hold yet
};

}  // namespace

std::string packetDirectory(std::string_view packetId, std::string_view packetPath) {
  std::string id = sanitiseId(packetId);
  if (id.empty()) {
    while (!packetPath.empty() && packetPath.back() == '/') packetPath.remove_suffix(1);
    std::string_view name = packetPath.substr(packetPath.find_last_of('/') + 1);
    id = sanitiseId(name.substr(0, name.find('.')));
  }
  return id.empty() ? "PACKET" : id;
}

std::string configToken(std::string_view text, size_t width) {
  std::string token(text.substr(0, width));
  for (char& c : token) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) c = '_';
  }
  return token;
}

ImportOutcome importPacket(const std::string& path, FILE* report, FILE* problems) {
  return PacketImport(path, report, problems).run();
}
