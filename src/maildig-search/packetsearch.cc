// A packet's records streamed into pieces held in memory and scanned there, or, where threads or ids
// are needed, into a file in memory for each conference, searched as the base's conferences are.
#include "packetsearch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "conferences.h"
#include "packet/control.h"
#include "packet/messages.h"
#include "packet/packet.h"
#include "packet/storedrecord.h"
#include "packet/survey.h"
#include "readahead.h"
#include "runner.h"
#include "search/engine.h"
#include "search/scanstate.h"

namespace {

// The records scanned at a time: enough that the engine's work dwarfs the calls, few enough that a
// search of packets side by side stays small.
constexpr uint64_t PIECE_BYTES = 4 << 20;
// A MESSAGES.DAT of up to this size is held in memory from the first pass over the packet, which then
// is the only one; a larger one is read in a second pass, ahead on a thread of its own.
constexpr uint64_t HELD_MESSAGES = 2 << 20;
// The piece's first room: its records and the one that ends it, of up to a record held whole.
constexpr size_t PIECE_ROOM = PIECE_BYTES + HELD_RECORD;
// The first room of a conference held whole, doubled as it fills.
constexpr size_t CONFERENCE_ROOM = 64 << 10;

std::string memoryProblem() { return std::string("cannot hold the messages in memory: ") + strerror(errno); }

}  // namespace

// A file in memory that the records are copied into, mapped, which the scan engine maps as it maps a
// conference's file. The piece's file keeps its room from piece to piece, so that its pages are made
// once: what lies past its length is left from an earlier piece, and no scan reaches it.
class MemoryFile {
 public:
  ~MemoryFile() {
    if (map_ != MAP_FAILED) munmap(map_, room_);
    if (fd_ >= 0) close(fd_);
  }

  bool open(size_t room, std::string& problem) {
    fd_ = memfd_create("maildig-search", MFD_CLOEXEC);
    if (fd_ < 0) problem = memoryProblem();
    firstRoom_ = room;
    return fd_ >= 0 && grow(room, problem);
  }

  bool append(const void* data, size_t n, std::string& problem) {
    if (length_ + n > room_ && !grow(std::max(room_ * 2, length_ + n), problem)) return false;
    memcpy(static_cast<char*>(map_) + length_, data, n);
    length_ += n;
    return true;
  }

  int fd() const { return fd_; }
  int64_t length() const { return static_cast<int64_t>(length_); }
  // Empties the file; a room grown past the first for a long record is given back, pages and all, so
  // that one record does not hold memory for the rest of the run.
  void clear() {
    length_ = 0;
    // The map first: a file shorter than its map would fault where the map reaches past it. A file
    // that cannot be cut only keeps its pages longer.
    if (room_ > firstRoom_ && mremap(map_, room_, firstRoom_, 0) != MAP_FAILED) {
      room_ = firstRoom_;
      if (ftruncate(fd_, static_cast<off_t>(firstRoom_)) != 0) return;
    }
  }

  // The file, of its length now, no longer mapped: the caller's to close. -1, with `problem` set, when
  // it cannot be cut to its length.
  int release(std::string& problem) {
    munmap(map_, room_);
    map_ = MAP_FAILED;
    const int fd = fd_;
    fd_ = -1;
    if (ftruncate(fd, static_cast<off_t>(length_)) == 0) return fd;
    problem = memoryProblem();
    close(fd);
    return -1;
  }

 private:
  bool grow(size_t room, std::string& problem) {
    void* map = ftruncate(fd_, static_cast<off_t>(room)) != 0 ? MAP_FAILED
                : map_ == MAP_FAILED ? mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0)
                                     : mremap(map_, room_, room, MREMAP_MAYMOVE);
    if (map == MAP_FAILED) {
      problem = memoryProblem();
      return false;
    }
    map_ = map;
    room_ = room;
    return true;
  }

  int fd_ = -1;
  void* map_ = MAP_FAILED;
  size_t room_ = 0, length_ = 0, firstRoom_ = 0;
};

namespace {

// A record in the piece being filled: where it is there, its conference, and where an import of the
// packet into a new base puts it in its conference's file.
struct Held {
  int64_t at;
  size_t conference;
  int64_t offset;
};

struct Collected {
  const HeaderFilter* filter;
  std::vector<int64_t> offsets;
  int64_t undated = 0;
};

bool collect(void* context, const ScanMatch& match) {
  Collected& c = *static_cast<Collected*>(context);
  const FilterResult filtered = filterHeader(*c.filter, match.header);
  if (filtered == FILTER_UNDATED) c.undated++;
  if (filtered == FILTER_PASS) c.offsets.push_back(match.offset);
  return true;
}

// The bytes of a member held in memory.
class HeldSource final : public ByteSource {
 public:
  explicit HeldSource(std::string_view bytes) : bytes_(bytes) {}
  ptrdiff_t read(uint8_t* out, size_t n) override {
    n = std::min(n, bytes_.size());
    memcpy(out, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<ptrdiff_t>(n);
  }
  std::string problem() const override { return {}; }

 private:
  std::string_view bytes_;
};

// The first pass: CONTROL.DAT and HEADERS.DAT as the survey reads them, and MESSAGES.DAT whole when it
// is small.
class FirstPass final : public MemberVisitor {
 public:
  bool wants(Member) const override { return true; }
  bool visit(Member member, ByteSource& data, uint64_t size, std::string& problem) override {
    if (member != Member::MESSAGES) return survey.visit(member, data, size, problem);
    if (size > HELD_MESSAGES) return true;
    messages.resize(static_cast<size_t>(size));
    size_t done = 0;
    for (ptrdiff_t n = 1; done < messages.size() && n > 0; done += static_cast<size_t>(n)) {
      n = data.read(reinterpret_cast<uint8_t*>(messages.data()) + done, messages.size() - done);
      if (n < 0) {
        problem = std::string("MESSAGES.DAT: ") + data.problem();
        return false;
      }
    }
    messages.resize(done);
    held = true;
    return true;
  }

  Survey survey{nullptr, false};
  std::string messages;
  bool held = false;  // messages holds MESSAGES.DAT, or as much of it as there was
};

class PacketScan final : public MemberVisitor {
 public:
  PacketScan(const std::string& path, const PacketQuery& query, const Expression* highlight, TextSink& sink,
             MemoryFile& piece, ScanState& scan, std::unique_ptr<ReadAheadThread>& readAhead)
      : path_(path), query_(query), options_(*query.options), highlight_(highlight), sink_(sink), piece_(piece),
        scan_(scan), readAhead_(readAhead),
        linked_((options_.thread && options_.output != OUTPUT_FILES) || options_.output == OUTPUT_MBOX ||
                options_.output == OUTPUT_JSON) {}

  PacketOutcome run(OutputTotals& totals, std::string& problem) {
    Packet packet(path_);
    FirstPass first;
    ControlFile control;
    if (!packet.open(problem)) return PacketOutcome::FAILED;
    if (!packet.read(first, problem)) {
      return packet.lacked(Member::CONTROL) || packet.lacked(Member::MESSAGES) ? PacketOutcome::NO_PACKET
                                                                               : PacketOutcome::FAILED;
    }
    if (!parseControl(first.survey.control, control, problem)) return PacketOutcome::FAILED;
    headers_ = &first.survey.headers;
    if (!chosen(control)) return PacketOutcome::SEARCHED;
    if (!linked_) {
      piece_.clear();
      if (piece_.fd() < 0 && !piece_.open(PIECE_ROOM, problem)) return PacketOutcome::FAILED;
      output_.emplace(options_, conferences_, highlight_, false, sink_);
    }
    HeldSource held(first.messages);
    if (first.held ? !visit(Member::MESSAGES, held, first.messages.size(), problem) : !packet.read(*this, problem)) {
      return packet.lacked(Member::MESSAGES) ? PacketOutcome::NO_PACKET : PacketOutcome::FAILED;
    }
    if (linked_) return searchWhole(totals, problem) ? PacketOutcome::SEARCHED : PacketOutcome::FAILED;
    scanPiece();
    for (size_t i = 0; i < conferences_.size(); i++) {
      if (lengths_[i] > 0) output_->endOf(i, counts_[i]);
    }
    const OutputTotals& mine = output_->totals();
    totals.total += mine.total;
    totals.undated += undated_;
    return PacketOutcome::SEARCHED;
  }

  bool wants(Member member) const override { return member == Member::MESSAGES; }

  bool visit(Member, ByteSource& data, uint64_t size, std::string& problem) override {
    // A member held in memory is read sooner than its blocks would be handed over.
    std::optional<ReadAhead> ahead;
    if (size > HELD_MESSAGES) {
      if (!readAhead_) readAhead_ = std::make_unique<ReadAheadThread>();
      ahead.emplace(*readAhead_, data);
    }
    RecordReader reader(ahead ? static_cast<ByteSource&>(*ahead) : data, size, true, [](const Damage&) {});
    while (failure_.empty() && reader.next()) {
      const auto found = byNumber_.find(headerConference(reader.header()));
      if (found == byNumber_.end()) continue;
      if (!readStoredRecord(reader, *headers_, record_)) break;
      if (!hold(reader, found->second)) {
        problem = failure_;
        return false;
      }
    }
    if (reader.failed()) problem = std::string("MESSAGES.DAT: ") + reader.problem();
    return !reader.failed();
  }

 private:
  // The conferences chosen by --board and --conference, in CONTROL.DAT's order; false when the board
  // is not chosen.
  bool chosen(const ControlFile& control) {
    const std::string directory = packetDirectory(control.packetId, path_);
    const auto names = [](const std::vector<std::string>& given, std::initializer_list<std::string_view> entries) {
      return given.empty() || std::any_of(given.begin(), given.end(), [&](const std::string& name) {
               return std::any_of(entries.begin(), entries.end(),
                                  [&](std::string_view entry) { return sameName(name, entry); });
             });
    };
    if (!names(options_.boards, {control.packetId, directory})) return false;
    for (const PacketConference& c : control.conferences) {
      const std::string number = std::to_string(c.number);
      const std::string name = c.name.empty() ? "Conference " + number : c.name;
      if (!names(options_.conferences, {name, number})) continue;
      const ConferenceDescription description{.boardId = directory,
                                              .boardName = control.packetId,
                                              .number = c.number,
                                              .name = name,
                                              .file = conferenceFileName(c.number)};
      byNumber_[c.number] = conferences_.size();
      conferences_.push_back({description, path_, -1, true});
    }
    lengths_.assign(conferences_.size(), 0);
    counts_.assign(conferences_.size(), 0);
    files_.resize(conferences_.size());
    return true;
  }

  // The record read last, into its conference's file in memory or into the piece.
  bool hold(RecordReader& reader, size_t conference) {
    std::unique_ptr<MemoryFile>& whole = files_[conference];
    if (linked_ && !whole) {
      whole = std::make_unique<MemoryFile>();
      if (!whole->open(CONFERENCE_ROOM, failure_)) return false;
    }
    MemoryFile& file = linked_ ? *whole : piece_;
    if (!linked_) held_.push_back({piece_.length(), conference, lengths_[conference]});
    bool added = file.append(record_.data(), record_.size(), failure_);
    uint8_t part[1 << 16];
    for (size_t n; added && !heldWhole(reader) && (n = reader.readText(part, sizeof part)) > 0;) {
      added = file.append(part, n, failure_);
    }
    if (!added) return false;
    lengths_[conference] += static_cast<int64_t>(heldWhole(reader) ? record_.size() : reader.length());
    if (!linked_ && static_cast<uint64_t>(piece_.length()) >= PIECE_BYTES) scanPiece();
    return true;
  }

  // Scans the piece and writes out its matches, then empties it.
  void scanPiece() {
    if (held_.empty()) return;
    Collected found{&query_.filter, {}, 0};
    scanMessageRange(scan_, piece_.fd(), *query_.expression, ScanRange{.start = 0, .stopAt = piece_.length()}, collect,
                     nullptr, &found);
    undated_ += found.undated;
    const bool shown = options_.output != OUTPUT_COUNT && options_.output != OUTPUT_FILES;
    for (const int64_t at : found.offsets) {
      const auto record = std::upper_bound(held_.begin(), held_.end(), at,
                                           [](int64_t offset, const Held& h) { return offset < h.at; }) -
                          1;
      counts_[record->conference]++;
      if (shown) output_->show(record->conference, piece_.fd(), at, record->offset);
    }
    held_.clear();
    piece_.clear();
  }

  // The conferences held whole, each searched as a conference of the base is. False, with `problem`
  // set, when they cannot be.
  bool searchWhole(OutputTotals& totals, std::string& problem) {
    std::vector<Conference> whole;
    for (size_t i = 0; i < conferences_.size(); i++) {
      if (!files_[i]) continue;
      whole.push_back(conferences_[i]);
      // The search closes it.
      if ((whole.back().fd = files_[i]->release(problem)) < 0) {
        for (const Conference& c : whole) {
          if (c.fd >= 0) close(c.fd);
        }
        return false;
      }
      files_[i].reset();
    }
    const BaseSearch search = baseSearchOf(options_, &whole, query_.expression, query_.filter, 1);
    Output output(options_, whole, highlight_, false, sink_);
    runBaseSearch(search, output);
    totals.total += output.totals().total;
    totals.undated += output.totals().undated;
    return true;
  }

  const std::string& path_;
  const PacketQuery& query_;
  const Options& options_;
  const Expression* highlight_;
  TextSink& sink_;
  MemoryFile& piece_;
  ScanState& scan_;
  std::unique_ptr<ReadAheadThread>& readAhead_;  // made for the first member read ahead
  const bool linked_;
  const HeadersDat* headers_ = nullptr;
  std::vector<Conference> conferences_;
  std::map<uint16_t, size_t> byNumber_;
  std::vector<int64_t> lengths_;  // of each conference's records so far, as an import stores them
  std::vector<int64_t> counts_;   // of each conference's matches
  std::vector<std::unique_ptr<MemoryFile>> files_;  // linked: each conference's records, where it has any
  std::vector<Held> held_;
  int64_t undated_ = 0;
  std::string record_;
  std::string failure_;  // why the records could not be held
  std::optional<Output> output_;  // of the matches of the pieces
};

}  // namespace

PacketSearcher::PacketSearcher() : piece_(std::make_unique<MemoryFile>()), scan_(std::make_unique<ScanState>()) {
  // The pieces lie in memory already: mapped, they are searched where they lie, where a read would copy
  // them once more (their pages, the memory file's own, would always tell the probe small pages).
  scan_->readSmallPages = false;
}

PacketSearcher::~PacketSearcher() = default;

PacketOutcome PacketSearcher::search(const std::string& path, const PacketQuery& query, const Expression* highlight,
                                     TextSink& sink, OutputTotals& totals, std::string& problem) {
  return PacketScan(path, query, highlight, sink, *piece_, *scan_, readAhead_).run(totals, problem);
}
