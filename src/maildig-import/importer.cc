// One packet's import: survey it, find each conference its file and its place in config.qwk, read the
// packet again to append the new messages, then list the new conferences. Message files are in place
// before config.qwk names them, so that an interrupted import leaves every file old or whole and new.
#include "importer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/asciicase.h"
#include "conferencefile.h"
#include "configedit.h"
#include "filewrites.h"
#include "keystore.h"
#include "packet/charset.h"
#include "packet/control.h"
#include "packet/messages.h"
#include "packet/packet.h"
#include "packet/storedrecord.h"
#include "packet/survey.h"
#include "placement.h"
#include "progress.h"
#include "qwk/cp437text.h"

namespace {

constexpr const char* CONFIG_NAME = "config.qwk";
constexpr size_t CONFIG_LIMIT = size_t{1} << 20;
// Conferences that CONTROL.DAT does not list, named one by one in the report before the rest are counted.
constexpr size_t UNLISTED_NAMED = 5;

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

// The progress bar of the survey's pass over MESSAGES.DAT.
class SurveyBar : public SurveyProgress {
 public:
  explicit SurveyBar(std::string label) : label_(std::move(label)) {}
  void start(uint64_t total) override { bar_.emplace(label_, total); }
  void advance(uint64_t bytes) override { bar_->advance(bytes); }
  void finish() override { bar_.reset(); }

 private:
  std::string label_;
  std::optional<Progress> bar_;
};

// A conference of the packet that holds messages, where it goes, and what became of it.
struct Target : PlacedConference {
  const PacketConference* conference = nullptr;
  ConferenceCount count;    // its messages in the packet
  std::string path;         // the file on this file system
  size_t added = 0;
  size_t present = 0;
  bool stored = false;      // every message of it is in its file
  std::unique_ptr<ConferenceFile> file;  // while its messages are stored
  std::string failure;      // why they could not be, reported once the packet has been read
};

class PacketImport {
 public:
  PacketImport(const std::string& path, FILE* report, FILE* problems)
      : path_(path), report_(report), problems_(problems) {}

  ImportOutcome run() {
    Packet packet(path_);
    SurveyBar bar(path_ + ": reading");
    Survey survey(&bar);
    if (!packet.open(text_) || !packet.read(survey, text_) || !parseControl(survey.control, control_, text_)) {
      problem("%s", text_.c_str());
      return ImportOutcome::NOTHING;
    }
    for (Member m : {Member::CONTROL, Member::MESSAGES, Member::HEADERS}) {
      if (packet.overran(m)) {
        problem("%s holds more than the size its archive gives; nothing after that size was read", memberName(m));
      }
    }
    id_ = packetDirectory(control_.packetId, path_);
    boardName_ = control_.boardName.empty() ? id_ : configToken(control_.boardName, BOARD_NAME_WIDTH);
    collectTargets(survey);

    std::string bytes;
    const ReadStatus read = readWholeFile(dosPathOnDisk(".", CONFIG_NAME), CONFIG_LIMIT, bytes, text_);
    if (read == ReadStatus::FAILED) {
      problem("%s; nothing was imported", text_.c_str());
      return ImportOutcome::NOTHING;
    }
    const ConfigFile config = parseConfig(std::move(bytes));
    std::vector<PlacedConference*> placed;
    for (Target& t : targets_) placed.push_back(&t);
    const Placement placement = placeConferences(config, id_, boardName_, placed);
    if (!placement.problem.empty()) problem("%s", placement.problem.c_str());
    newBoards_ = placement.newBoards;
    for (Target& t : targets_) {
      if (t.part >= 0) t.path = dosPathOnDisk(".", t.dosPath);
    }
    if (!store(packet, survey)) {
      problem("%s; nothing was imported", text_.c_str());
      return ImportOutcome::NOTHING;
    }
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

  // The conferences that hold messages, in the order of CONTROL.DAT; damaged parts and messages of
  // conferences the list does not name are reported.
  void collectTargets(const Survey& survey) {
    for (const Damage& d : survey.damage) {
      switch (d.kind) {
        case DamageKind::RUNS_PAST_END:
          problem("MESSAGES.DAT: the record at byte %llu runs past the end of the file; it was not imported",
                  static_cast<unsigned long long>(d.offset));
          break;
        case DamageKind::NOT_A_RECORD:
          problem("MESSAGES.DAT: bytes %llu to %llu hold no message record; they were skipped",
                  static_cast<unsigned long long>(d.offset), static_cast<unsigned long long>(d.offset + d.length - 1));
          break;
        case DamageKind::TRAILING_BYTES:
          problem("MESSAGES.DAT: the last %llu bytes are not a whole record; they were skipped",
                  static_cast<unsigned long long>(d.length));
          break;
      }
    }
    if (survey.moreDamage > 0) {
      problem("MESSAGES.DAT: %zu more parts hold no whole record; they were skipped", survey.moreDamage);
    }
    std::map<uint16_t, ConferenceCount> unlisted = survey.conferences;
    for (const PacketConference& c : control_.conferences) {
      auto found = unlisted.find(c.number);
      if (found == unlisted.end()) continue;
      Target t;
      t.conference = &c;
      t.count = found->second;
      t.number = c.number;
      t.messages = found->second.messages;
      t.fileName = conferenceFileName(c.number);
      t.description = c.name.empty() ? configToken("Conference " + std::to_string(c.number), DESCRIPTION_WIDTH)
                                      : configToken(c.name, DESCRIPTION_WIDTH);
      targets_.push_back(std::move(t));
      unlisted.erase(found);
    }
    reportUnlisted(unlisted);
  }

  // One line for the messages of conferences that CONTROL.DAT does not list, however many there are.
  void reportUnlisted(const std::map<uint16_t, ConferenceCount>& unlisted) {
    if (unlisted.empty()) return;
    size_t messages = 0;
    std::vector<std::string> numbers;
    for (const auto& [number, count] : unlisted) {
      messages += count.messages;
      if (numbers.size() < UNLISTED_NAMED) numbers.push_back(std::to_string(number));
    }
    const char* were = messages == 1 ? "was" : "were";
    if (unlisted.size() == 1) {
      problem("%zu message%s of conference %s, which CONTROL.DAT does not list, %s not imported", messages,
              messages == 1 ? "" : "s", numbers[0].c_str(), were);
      return;
    }
    std::string named = join(numbers);
    if (unlisted.size() > numbers.size()) named += " and " + std::to_string(unlisted.size() - numbers.size()) + " more";
    problem("%zu messages of %zu conferences that CONTROL.DAT does not list (%s) were not imported", messages,
            unlisted.size(), named.c_str());
  }

  // Opens the store, making it anew when it is damaged; a damage found while the files are prepared
  // makes it anew once more and prepares them again. False, with text_ set, when nothing can be stored.
  bool openStore(std::set<std::string>& changed) {
    for (int attempt = 0; attempt < 2; attempt++) {
      std::string remade;
      if (!keys_.open(STORE_NAME, remade, text_)) return false;
      if (!remade.empty()) {
        notes_.push_back(std::string(STORE_NAME) + ": " + remade + "; it was made anew, and each conference "
                         "file's keys are read from the file at its next import");
      }
      if (prepare(changed)) return true;
      if (!keys_.damaged()) return false;
      keys_.remove();
    }
    return false;
  }

  // Finds each placed target's file and commits the lengths to cut them back to: what an interrupted
  // import appended is cut off first, and keys the store lacks are read from the files. False, with
  // text_ set, when the store fails.
  bool prepare(std::set<std::string>& changed) {
    if (!keys_.begin(text_)) return false;
    for (Target& t : targets_) {
      t.failure.clear();
      t.file.reset();
      if (t.part < 0) continue;
      const std::string conference = std::to_string(t.conference->number);
      uint64_t damageAt = 0;
      t.file = std::make_unique<ConferenceFile>();
      if (!makeParentDirectories(t.path, changed, text_)) {
        t.failure = text_ + "; the messages of conference " + conference + " were not imported";
      } else {
        switch (t.file->open(t.path, keys_, notes_, damageAt, text_)) {
          case ConferenceFile::Opened::READY:
            break;
          case ConferenceFile::Opened::DAMAGED:
            t.failure = t.path + " holds no whole record at byte " + std::to_string(damageAt) +
                        "; it was left as it is and the messages of conference " + conference +
                        " were not added to it";
            break;
          case ConferenceFile::Opened::FAILED:
            t.failure = text_ + "; the messages of conference " + conference + " were not imported";
            break;
          case ConferenceFile::Opened::STORE_FAILED:
            keys_.rollBack();
            return false;
        }
      }
      if (!t.failure.empty()) t.file.reset();
    }
    return keys_.commit(text_);
  }

  // Takes back every append of this import, after a failure of the store or of the packet's second
  // reading.
  void cutBackAll() {
    for (Target& t : targets_) {
      if (t.file != nullptr) t.file->cutBack();
    }
    keys_.rollBack();
    for (Target& t : targets_) t.file.reset();
  }

  // Reads the packet again and appends each placed target's new messages to its file, then commits
  // their lengths and keys to the store, puts new files in place and flushes the directories whose
  // entries changed. False, with text_ set, when the store fails or the packet cannot be read again as
  // it was read the first time: then no message was added.
  bool store(Packet& packet, const Survey& survey) {
    // A packet with nothing to place leaves the base as it was: no store is made for it.
    if (std::none_of(targets_.begin(), targets_.end(), [](const Target& t) { return t.part >= 0; })) return true;
    std::set<std::string> changed;
    if (!openStore(changed)) return false;
    uint64_t work = 0;
    std::map<uint16_t, Target*> byConference;
    for (Target& t : targets_) {
      if (t.file == nullptr) continue;
      byConference[t.conference->number] = &t;
      work += t.count.bytes;
    }
    if (!keys_.begin(text_)) {
      cutBackAll();
      return false;
    }
    Progress progress(path_ + ": writing", work);
    StorePass pass(survey, byConference, progress);
    std::string failure;
    const bool read = packet.read(pass, failure);
    if (pass.storeFailed() || !read || pass.records() != survey.records || pass.bytes() != survey.recordBytes) {
      text_ = pass.storeFailed() ? pass.storeProblem() : read ? "the packet changed while it was read" : failure;
      cutBackAll();
      return false;
    }
    for (Target& t : targets_) {
      if (t.file == nullptr || t.file->finish(text_)) continue;
      if (t.file->storeFailed()) {
        cutBackAll();
        return false;
      }
      t.file->cutBack();
      t.file.reset();
      t.failure = text_ + "; the messages of conference " + std::to_string(t.conference->number) + " were not imported";
      t.added = t.present = 0;
    }
    if (!keys_.commit(text_)) {
      cutBackAll();
      return false;
    }
    for (Target& t : targets_) {
      if (t.file == nullptr) {
        if (!t.failure.empty()) problem("%s", t.failure.c_str());
        continue;
      }
      if (!t.file->place(changed, text_)) {
        problem("%s; the messages of conference %u were not imported", text_.c_str(), t.conference->number);
        t.added = t.present = 0;
      } else {
        t.stored = true;
      }
      t.file.reset();
    }
    keys_.close();
    for (const std::string& directory : changed) {
      if (!syncDirectory(directory, text_)) problem("%s", text_.c_str());
    }
    return true;
  }

  // The second pass: each record of MESSAGES.DAT to its conference's file, when it is new there.
  class StorePass : public MemberVisitor {
   public:
    StorePass(const Survey& survey, const std::map<uint16_t, Target*>& targets, Progress& progress)
        : survey_(survey), targets_(targets), progress_(progress) {}

    bool wants(Member member) const override { return member == Member::MESSAGES; }

    bool visit(Member, ByteSource& data, uint64_t size, std::string& problem) override {
      RecordReader reader(data, size, true, [](const Damage&) {});
      while (!storeFailed_ && reader.next()) {
        records_++;
        bytes_ += reader.length();
        const auto found = targets_.find(headerConference(reader.header()));
        if (found == targets_.end() || found->second->file == nullptr) continue;
        store(reader, *found->second);
        progress_.advance(reader.length());
      }
      if (reader.failed()) problem = std::string("MESSAGES.DAT: ") + reader.problem();
      return !reader.failed();
    }

    size_t records() const { return records_; }
    uint64_t bytes() const { return bytes_; }
    // The store failed: the pass stopped, and every append is to be taken back.
    bool storeFailed() const { return storeFailed_; }
    const std::string& storeProblem() const { return problem_; }

   private:
    void store(RecordReader& reader, Target& t) {
      const bool held = heldWhole(reader);
      if (!readStoredRecord(reader, survey_.headers, record_)) return;  // the pass ends with the reader's problem
      const ConferenceFile::Presence presence = t.file->find(reinterpret_cast<const uint8_t*>(record_.data()), problem_);
      if (presence == ConferenceFile::Presence::PRESENT) {
        t.present++;
        return;
      }
      bool written = presence == ConferenceFile::Presence::NEW && t.file->append(record_, problem_);
      uint8_t piece[1 << 16];
      for (size_t n; written && !held && (n = reader.readText(piece, sizeof piece)) > 0;) {
        written = t.file->append({reinterpret_cast<const char*>(piece), n}, problem_);
      }
      if (t.file->storeFailed()) {
        storeFailed_ = true;
        return;
      }
      if (!written) {
        t.failure = problem_ + "; the messages of conference " + std::to_string(t.conference->number) +
                    " were not imported";
        t.file->cutBack();
        t.file.reset();
        t.added = t.present = 0;
        return;
      }
      t.added++;
    }

    const Survey& survey_;
    const std::map<uint16_t, Target*>& targets_;
    Progress& progress_;
    std::string record_;
    std::string problem_;
    size_t records_ = 0;
    uint64_t bytes_ = 0;
    bool storeFailed_ = false;
  };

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
    const std::string name = dosPathOnDisk(".", CONFIG_NAME);
    if (replaceFile(name, parts, text_) && syncDirectory(".", text_)) {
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
    for (const std::string& note : notes_) fprintf(report_, "  %s\n", note.c_str());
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
        fprintf(report_, "%zu not imported\n", t.count.messages);
      }
    }
  }

  std::string path_;
  FILE* report_;
  FILE* problems_;
  int problemCount_ = 0;
  std::string text_;  // the problem of the last step that failed
  ControlFile control_;
  std::string id_;
  std::string boardName_;
  std::vector<Target> targets_;
  std::vector<NewBoard> newBoards_;  // the boards of the family that config.qwk does not hold yet
  KeyStore keys_;
  std::vector<std::string> notes_;  // what the user should know of the files, though nothing failed
};

}  // namespace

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
