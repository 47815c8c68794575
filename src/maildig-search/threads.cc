// The index of a conference's replies, the walk over its threads, and the links of its messages.
#include "threads.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/readat.h"
#include "matchrecord.h"
#include "qwk/conferencereader.h"

namespace {

// The index keeps a 63-bit key of each MSGID and REPLY id, not the ids themselves, which would cost some
// 60 bytes a message of a networked board; 0 stands for none. Records whose keys are equal are told
// apart by their ids: compared as the walk reads them where it can, else read again from the file.
uint64_t idKey(IdHash hash, const std::string& id) {
  if (id.empty()) return 0;
  const uint64_t key = hash(id) >> 1;
  return key == 0 ? 1 : key;
}

// In place of a REPLY's key: the record whose MSGID the walk found to be the REPLY's id, in the low bits.
constexpr uint64_t FOUND_RECORD = uint64_t{1} << 63;

// The text blocks read of each record at first: its kludges, which begin it, mostly end within them.
constexpr int32_t START_BLOCKS = 3;

// The ids of the record at offset, whose header is `header` and the start of whose text, as many of its
// first START_BLOCKS as the file holds, is in text, then a NUL. Kludges that run on past them are read
// with the whole text, into text.
KludgeIds startIdsOf(int fd, int64_t offset, const uint8_t* header, size_t textSize,
                     uint8_t (&text)[MESSAGE_TEXT_SIZE]) {
  bool settled = true;
  KludgeIds ids = kludgeIdsOf(text, &settled);
  if (!settled && textSize == START_BLOCKS * BLOCK_SIZE && recordLayout(header).textBlocks > START_BLOCKS) {
    MessageHeader whole;
    readRecord(fd, offset, whole, text);
    ids = kludgeIdsOf(text);
  }
  return ids;
}

// A key of each record, held from the first record whose key is not 0 on, so that a conference
// without kludges holds no MSGID and REPLY keys.
struct LateKeys {
  std::vector<uint64_t> held;

  void add(size_t record, uint64_t key) {
    if (key == 0 && held.empty()) return;
    held.resize(record);
    held.push_back(key);
  }
  uint64_t operator[](size_t record) const { return record < held.size() ? held[record] : 0; }
};

// The MSGIDs of the records read last by the walk, KNOWN_IDS of them in pairs, each key in one pair, the
// later record of another key taking the older one's place: a REPLY that names one of them, as it mostly
// does, soon after what it answers, is compared as the walk reads it.
class RecentIds {
 public:
  // Keeps the record's MSGID unless a record before it with its key is kept.
  void add(uint64_t key, uint32_t record, const std::string& id) {
    if (key == 0) return;
    Recent* pair = pairOf(key);
    if (pair[0].key == key || pair[1].key == key) return;
    Recent& older = pair[0].key == 0 || (pair[1].key != 0 && pair[0].record < pair[1].record) ? pair[0] : pair[1];
    older.key = key;
    older.record = record;
    older.id.assign(id);  // into the room of the one it replaces
  }
  // The record kept whose MSGID is id, of the key, as FOUND_RECORD with it; else the key.
  uint64_t replyKey(uint64_t key, const std::string& id) {
    if (key == 0) return 0;
    const Recent* pair = pairOf(key);
    for (int i = 0; i < 2; i++)
      if (pair[i].key == key && pair[i].id == id) return FOUND_RECORD | pair[i].record;
    return key;
  }

 private:
  struct Recent {
    uint64_t key = 0;  // none
    uint32_t record = 0;
    std::string id;
  };
  Recent* pairOf(uint64_t key) {
    if (recent_.empty()) recent_.resize(KNOWN_IDS);  // at the first kludge, which most conferences never have
    return &recent_[key % (KNOWN_IDS / 2) * 2];
  }
  std::vector<Recent> recent_;
};

// What one pass over the records finds, before the replies are linked.
struct RecordKeys {
  std::vector<uint64_t> numbers;
  std::vector<int32_t> references;  // of 8 digits at most
  LateKeys msgids;
  LateKeys replies;  // a key, or FOUND_RECORD and a record
};

// The records sorted by their keys, and within one key in file order; with `present`, only those whose
// key is not 0.
std::vector<uint32_t> sortedBy(const std::vector<uint64_t>& keys, bool present) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < keys.size(); i++)
    if (!present || keys[i] != 0) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
  return order;
}

// Compares the records of a sorted order with a key.
struct KeyOrder {
  const std::vector<uint64_t>& keys;
  bool operator()(uint32_t record, uint64_t key) const { return keys[record] < key; }
  bool operator()(uint64_t key, uint32_t record) const { return key < keys[record]; }
};

// The records of `order` whose key is `key`.
std::pair<std::vector<uint32_t>::const_iterator, std::vector<uint32_t>::const_iterator> withKey(
    const std::vector<uint32_t>& order, const std::vector<uint64_t>& keys, uint64_t key) {
  return std::equal_range(order.begin(), order.end(), key, KeyOrder{keys});
}

// The MSGID and REPLY ids of records read again from the file, where records whose keys are equal are
// compared. The records compared lie mostly near each other, a reply near what it answers: the ids read
// last are kept, record r's at r % KNOWN_IDS.
class IdReader {
 public:
  IdReader(int fd, const std::vector<int64_t>& offsets) : fd_(fd), offsets_(offsets) {}

  const KludgeIds& idsOf(uint32_t record) {
    if (kept_.empty()) kept_.resize(KNOWN_IDS);
    Kept& kept = kept_[record % kept_.size()];
    if (kept.record != record) {
      // The header and the start of the text, as the walk reads them.
      uint8_t start[(1 + START_BLOCKS) * BLOCK_SIZE];
      const int64_t offset = offsets_[record];
      const size_t got = readAt(fd_, start, sizeof start, offset);
      size_t textSize = 0;
      if (got >= BLOCK_SIZE) {
        const auto blocks = static_cast<size_t>(recordLayout(start).textBlocks);
        textSize = std::min((got - BLOCK_SIZE) / BLOCK_SIZE, blocks) * BLOCK_SIZE;
        memcpy(text_, start + BLOCK_SIZE, textSize);
      }
      text_[textSize] = '\0';
      kept = {record, got >= BLOCK_SIZE ? startIdsOf(fd_, offset, start, textSize, text_) : KludgeIds{}};
    }
    return kept.ids;
  }

 private:
  int fd_;
  const std::vector<int64_t>& offsets_;
  struct Kept {
    uint32_t record = UINT32_MAX;
    KludgeIds ids;
  };
  std::vector<Kept> kept_;  // made at the first comparison, which most conferences never need
  uint8_t text_[MESSAGE_TEXT_SIZE];
};

// The record that record r replies to, before loops are broken.
int32_t parentOf(uint32_t r, const RecordKeys& keys, const std::vector<uint32_t>& byNumber,
                 const std::vector<uint32_t>& byMsgid, const std::vector<bool>& msgidIds, IdReader& ids) {
  uint64_t reply = keys.replies[r];
  if (reply != 0) {
    // The first record whose MSGID is the id: the one the walk found it in, where that is the first
    // record of its key; else, of the records of the key, the first of each id, compared in turn.
    if ((reply & FOUND_RECORD) != 0) {
      const auto found = static_cast<uint32_t>(reply & ~FOUND_RECORD);
      reply = keys.msgids[found];
      if (*withKey(byMsgid, keys.msgids.held, reply).first == found) return static_cast<int32_t>(found);
    }
    const auto [first, last] = withKey(byMsgid, keys.msgids.held, reply);
    if (first == last) return PARENT_ELSEWHERE;
    const std::string named = ids.idsOf(r).reply;
    if (named.empty()) return PARENT_ELSEWHERE;  // the file has changed since the walk
    for (auto p = first; p != last; p++) {
      if (!msgidIds[*p] || ids.idsOf(*p).msgid != named) continue;
      return *p == r ? NO_PARENT : static_cast<int32_t>(*p);
    }
    return PARENT_ELSEWHERE;
  }
  if (keys.references[r] <= 0) return NO_PARENT;
  // Of several records with the number, the last one before the reply, as a reply follows what it
  // answers; else the first after it.
  const auto [first, last] = withKey(byNumber, keys.numbers, static_cast<uint64_t>(keys.references[r]));
  const auto after = std::lower_bound(first, last, r);
  if (after != first) return static_cast<int32_t>(*(after - 1));
  const auto next = after != last && *after == r ? after + 1 : after;
  return next != last ? static_cast<int32_t>(*next) : NO_PARENT;
}

// Walks each record's chain once; where it comes back to a record of the same walk, the loop's first
// record in the file replies to nothing.
void breakLoops(std::vector<int32_t>& parents) {
  enum : uint8_t { NEW, WALKING, SETTLED };
  std::vector<uint8_t> state(parents.size(), NEW);
  std::vector<uint32_t> path;
  for (uint32_t start = 0; start < parents.size(); start++) {
    path.clear();
    for (uint32_t r = start; state[r] == NEW;) {
      state[r] = WALKING;
      path.push_back(r);
      const int32_t parent = parents[r];
      if (parent < 0) break;
      if (state[parent] == WALKING) {
        const auto loop = std::find(path.begin(), path.end(), static_cast<uint32_t>(parent));
        parents[*std::min_element(loop, path.end())] = NO_PARENT;
        break;
      }
      r = static_cast<uint32_t>(parent);
    }
    for (const uint32_t r : path) state[r] = SETTLED;
  }
}

void findRoots(ConferenceIndex& index) {
  const size_t count = index.parents.size();
  index.roots.assign(count, 0);
  std::vector<bool> known(count);
  std::vector<uint32_t> path;
  for (uint32_t start = 0; start < count; start++) {
    path.clear();
    uint32_t r = start;
    while (!known[r] && index.parents[r] >= 0) {
      path.push_back(r);
      r = static_cast<uint32_t>(index.parents[r]);
    }
    const uint32_t root = known[r] ? index.roots[r] : r;
    known[r] = true;
    index.roots[r] = root;
    for (const uint32_t p : path) known[p] = true, index.roots[p] = root;
  }
}

// The walk over the records: their offsets into the index, and the keys their replies are linked by.
void readKeys(int fd, IdHash hash, ConferenceIndex* index, RecordKeys* keys) {
  ConferenceReader reader(fd, static_cast<uint64_t>(fileSizeOf(fd)), START_BLOCKS);
  uint8_t text[MESSAGE_TEXT_SIZE];
  RecentIds recent;
  while (reader.next()) {
    const auto offset = static_cast<int64_t>(reader.offset());
    index->offsets.push_back(offset);
    keys->numbers.push_back(numberKey(reader.header()));
    keys->references.push_back(static_cast<int32_t>(referenceNumber(reader.header())));
    memcpy(text, reader.text(), reader.textSize());
    text[reader.textSize()] = '\0';
    const KludgeIds ids = startIdsOf(fd, offset, reader.header(), reader.textSize(), text);
    const auto record = static_cast<uint32_t>(index->offsets.size() - 1);
    const uint64_t msgid = idKey(hash, ids.msgid);
    keys->msgids.add(record, msgid);
    keys->replies.add(record, recent.replyKey(idKey(hash, ids.reply), ids.reply));
    recent.add(msgid, record, ids.msgid);
  }
}

// The ordinals, the ids by MSGID kludge and the parents of the records, from their keys and, where keys
// are equal, the ids of fd's records.
void linkReplies(int fd, const RecordKeys& keys, ConferenceIndex* index) {
  const size_t count = index->offsets.size();
  const std::vector<uint32_t> byNumber = sortedBy(keys.numbers, false);
  index->ordinals.assign(count, 0);
  for (size_t i = 1; i < byNumber.size(); i++) {
    if (keys.numbers[byNumber[i]] == keys.numbers[byNumber[i - 1]])
      index->ordinals[byNumber[i]] = index->ordinals[byNumber[i - 1]] + 1;
  }

  IdReader ids(fd, index->offsets);
  const std::vector<uint32_t> byMsgid = sortedBy(keys.msgids.held, true);
  index->msgidIds.assign(count, false);
  // Of the records with one key, in file order, each is compared with the first record of each id
  // before it.
  for (size_t i = 0, group = 0; i < byMsgid.size(); i++) {
    if (keys.msgids[byMsgid[i]] != keys.msgids[byMsgid[group]]) group = i;
    bool first = true;
    if (i > group) {
      const std::string id = ids.idsOf(byMsgid[i]).msgid;
      for (size_t j = group; j < i && first; j++)
        first = !index->msgidIds[byMsgid[j]] || ids.idsOf(byMsgid[j]).msgid != id;
    }
    index->msgidIds[byMsgid[i]] = first;
  }

  index->parents.resize(count);
  for (uint32_t r = 0; r < count; r++) index->parents[r] = parentOf(r, keys, byNumber, byMsgid, index->msgidIds, ids);
}

}  // namespace

int32_t ConferenceIndex::recordAt(int64_t offset) const {
  const auto at = std::lower_bound(offsets.begin(), offsets.end(), offset);
  return at != offsets.end() && *at == offset ? static_cast<int32_t>(at - offsets.begin()) : -1;
}

void buildConferenceIndex(int fd, ConferenceIndex* index, IdHash hash) {
  *index = ConferenceIndex{};
  {
    // The keys and their sorted orders, most of what the build holds, go before the roots are found.
    RecordKeys keys;
    readKeys(fd, hash, index, &keys);
    linkReplies(fd, keys, index);
  }
  breakLoops(index->parents);
  findRoots(*index);
}

MatchThreads::MatchThreads(const ConferenceIndex& index) : index_(index), marked_(index.offsets.size()) {}

void MatchThreads::add(int64_t offset) {
  const int32_t record = index_.recordAt(offset);
  if (record < 0) strays_.push_back(offset);
  else marked_[index_.roots[static_cast<size_t>(record)]] = true;
}

void MatchThreads::visit(const std::function<void(int64_t)>& visit) const {
  size_t stray = 0;
  for (size_t r = 0; r < index_.offsets.size(); r++) {
    if (!marked_[index_.roots[r]]) continue;
    for (; stray < strays_.size() && strays_[stray] < index_.offsets[r]; stray++) visit(strays_[stray]);
    visit(index_.offsets[r]);
  }
  for (; stray < strays_.size(); stray++) visit(strays_[stray]);
}

ConferenceLinks::ConferenceLinks(int fd, const ConferenceIndex& index, IdPlace place)
    : fd_(fd), index_(index), place_(std::move(place)), ids_(KNOWN_IDS) {}

std::string ConferenceLinks::idOf(uint32_t record) {
  KnownId& known = ids_[record % ids_.size()];
  if (known.record == record) return known.id;
  const int64_t offset = index_.offsets[record];
  // A made id needs only the header.
  std::string id;
  if (index_.msgidIds[record]) {
    readRecord(fd_, offset, header_, text_);
    id = kludgeIdsOf(text_).msgid;
  } else {
    readHeader(fd_, offset, header_);
    id = madeMessageId(header_.bytes, index_.ordinals[record], place_);
  }
  known = {record, id};
  return id;
}

std::string ConferenceLinks::elsewhereOf(uint32_t record) {
  readRecord(fd_, index_.offsets[record], header_, text_);
  return kludgeIdsOf(text_).reply;
}

MessageLinks ConferenceLinks::linksOf(int64_t offset, const uint8_t* header, const uint8_t* text) {
  MessageLinks links;
  const KludgeIds own = kludgeIdsOf(text);
  const int32_t found = index_.recordAt(offset);
  if (found < 0) {
    // Not a record the index read: the file has changed since. Its own id, and no replies.
    links.id = !own.msgid.empty() ? own.msgid : madeMessageId(header, 0, place_);
    return links;
  }
  const auto record = static_cast<uint32_t>(found);
  links.id = index_.msgidIds[record] ? own.msgid : madeMessageId(header, index_.ordinals[record], place_);
  ids_[record % ids_.size()] = {record, links.id};

  std::vector<uint32_t> nearest;
  int32_t parent = index_.parents[record];
  for (; parent >= 0 && nearest.size() < MAX_REFERENCES; parent = index_.parents[static_cast<size_t>(parent)])
    nearest.push_back(static_cast<uint32_t>(parent));
  // The chain's first message: the one the last read replies to elsewhere, or past the nearest ones
  // the thread's first record.
  std::string oldest;
  const uint32_t last = nearest.empty() ? record : nearest.back();
  if (parent == PARENT_ELSEWHERE) oldest = last == record ? own.reply : elsewhereOf(last);
  else if (parent >= 0) oldest = idOf(index_.roots[record]);
  if (!oldest.empty()) links.references.push_back(oldest);
  const size_t room = MAX_REFERENCES - links.references.size();
  for (size_t i = std::min(nearest.size(), room); i-- > 0;) links.references.push_back(idOf(nearest[i]));
  if (!links.references.empty()) links.inReplyTo = links.references.back();
  return links;
}
