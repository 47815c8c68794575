// The index of a conference's replies, the walk over its threads, and the links of its messages.
#include "threads.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/readat.h"
#include "matchrecord.h"
#include "qwk/conferencereader.h"

namespace {

// FNV-1a: the index keeps a 64-bit key of each MSGID and REPLY id, not the ids themselves, which would
// cost some 60 bytes a message of a networked board; 0 stands for none.
uint64_t idKey(const std::string& id) {
  if (id.empty()) return 0;
  uint64_t hash = 14695981039346656037ull;
  for (const char c : id) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return hash == 0 ? 1 : hash;
}

// The text blocks read of each record at first: its kludges, which begin it, mostly end within them.
constexpr int32_t START_BLOCKS = 3;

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

// What one pass over the records finds, before the replies are linked.
struct RecordKeys {
  std::vector<uint64_t> numbers;
  std::vector<int32_t> references;  // of 8 digits at most
  LateKeys msgids, replies;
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

// The record that record r replies to, before loops are broken.
int32_t parentOf(uint32_t r, const RecordKeys& keys, const std::vector<uint32_t>& byNumber,
                 const std::vector<uint32_t>& byMsgid) {
  if (keys.replies[r] != 0) {
    const auto [first, last] = withKey(byMsgid, keys.msgids.held, keys.replies[r]);
    if (first == last) return PARENT_ELSEWHERE;
    return *first == r ? NO_PARENT : static_cast<int32_t>(*first);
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
void readKeys(int fd, ConferenceIndex* index, RecordKeys* keys) {
  ConferenceReader reader(fd, static_cast<uint64_t>(fileSizeOf(fd)), START_BLOCKS);
  MessageHeader header;
  uint8_t text[MESSAGE_TEXT_SIZE];
  while (reader.next()) {
    const auto offset = static_cast<int64_t>(reader.offset());
    index->offsets.push_back(offset);
    keys->numbers.push_back(numberKey(reader.header()));
    keys->references.push_back(static_cast<int32_t>(referenceNumber(reader.header())));
    memcpy(text, reader.text(), reader.textSize());
    text[reader.textSize()] = '\0';
    bool settled = true;
    KludgeIds ids = kludgeIdsOf(text, &settled);
    // Kludges that run on past the blocks read are read with the whole text.
    if (!settled && reader.textSize() == START_BLOCKS * BLOCK_SIZE &&
        recordLayout(reader.header()).textBlocks > START_BLOCKS) {
      readRecord(fd, offset, header, text);
      ids = kludgeIdsOf(text);
    }
    const size_t record = index->offsets.size() - 1;
    keys->msgids.add(record, idKey(ids.msgid));
    keys->replies.add(record, idKey(ids.reply));
  }
}

// The ordinals, the ids by MSGID kludge and the parents of the records, from their keys.
void linkReplies(const RecordKeys& keys, ConferenceIndex* index) {
  const size_t count = index->offsets.size();
  const std::vector<uint32_t> byNumber = sortedBy(keys.numbers, false);
  index->ordinals.assign(count, 0);
  for (size_t i = 1; i < byNumber.size(); i++) {
    if (keys.numbers[byNumber[i]] == keys.numbers[byNumber[i - 1]])
      index->ordinals[byNumber[i]] = index->ordinals[byNumber[i - 1]] + 1;
  }

  const std::vector<uint32_t> byMsgid = sortedBy(keys.msgids.held, true);
  index->msgidIds.assign(count, false);
  for (size_t i = 0; i < byMsgid.size(); i++)
    if (i == 0 || keys.msgids[byMsgid[i]] != keys.msgids[byMsgid[i - 1]]) index->msgidIds[byMsgid[i]] = true;

  index->parents.resize(count);
  for (uint32_t r = 0; r < count; r++) index->parents[r] = parentOf(r, keys, byNumber, byMsgid);
}

}  // namespace

int32_t ConferenceIndex::recordAt(int64_t offset) const {
  const auto at = std::lower_bound(offsets.begin(), offsets.end(), offset);
  return at != offsets.end() && *at == offset ? static_cast<int32_t>(at - offsets.begin()) : -1;
}

void buildConferenceIndex(int fd, ConferenceIndex* index) {
  *index = ConferenceIndex{};
  {
    // The keys and their sorted orders, most of what the build holds, go before the roots are found.
    RecordKeys keys;
    readKeys(fd, index, &keys);
    linkReplies(keys, index);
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
