// The threads of a conference, for the exports' ids and replies and for --thread: the message each
// record replies to, found within its conference by its REPLY kludge (the message whose MSGID it
// names) or, without one, by its header's reference number; and the links written out for a message,
// its Message-ID, In-Reply-To and References.
//
// The links form a forest: a record that replies to itself replies to nothing, and where replies run
// in a loop, the loop's first record in the file replies to nothing, so that every chain ends. The
// index is built by one pass over the conference's records, which reads again only the few whose ids
// it cannot tell apart by then, and holds about 20 bytes a record: 20 MB for a conference of a million
// messages, some 35 while it is built (50 where they carry MSGID or REPLY kludges, and a few hundred
// KB for the ids it compares, whatever the number of records).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "idhash.h"
#include "messageids.h"
#include "search/record.h"

constexpr size_t MAX_REFERENCES = 20;  // ids in a References header

constexpr int32_t NO_PARENT = -1;
constexpr int32_t PARENT_ELSEWHERE = -2;  // its REPLY kludge names a message the conference does not hold

struct ConferenceIndex {
  std::vector<int64_t> offsets;    // of each record's header, ascending
  std::vector<uint32_t> ordinals;  // the earlier records with the same message number (numberKey)
  std::vector<bool> msgidIds;      // the id is the MSGID kludge's: the first record that carries that one
  std::vector<int32_t> parents;    // the record replied to, NO_PARENT or PARENT_ELSEWHERE
  std::vector<uint32_t> roots;     // the first record of the thread

  // The record whose header is at offset, or -1.
  int32_t recordAt(int64_t offset) const;
};

// The key by which the index sorts the ids of MSGID and REPLY kludges. Records whose ids have one key
// are told apart by the ids themselves, so that a key need only spread them: keyedIdHash, whose key no
// file can know, so that none makes its ids share keys and the comparisons pile up.
using IdHash = uint64_t (*)(std::string_view id);

// Reads every record of the conference's file, as long as it is now, by the program's rule into the
// index, and those whose ids share a key once more.
void buildConferenceIndex(int fd, ConferenceIndex* index, IdHash hash = keyedIdHash);

// The threads of a conference's matches, for --thread: each match marks the first record of its
// thread as the scan finds it, and once the scan is over every record of the marked threads is
// visited, so that a bit a record is held whatever the number of matches.
class MatchThreads {
 public:
  explicit MatchThreads(const ConferenceIndex& index);

  // A match. One that is no record of the index (its file has changed since the index was read) is
  // kept aside, to be visited alone.
  void add(int64_t offset);
  // Calls visit with the header offset of each record of the threads of the matches added (the first
  // message of each and all the replies to it, and to them) and of each match kept aside, each once,
  // in file order.
  void visit(const std::function<void(int64_t)>& visit) const;

 private:
  const ConferenceIndex& index_;
  std::vector<bool> marked_;  // by record: the first record of a thread added
  std::vector<int64_t> strays_;
};

struct MessageLinks {
  std::string id;
  std::string inReplyTo;                // empty for none
  std::vector<std::string> references;  // the oldest first, the message replied to last
};

constexpr size_t KNOWN_IDS = 4096;  // the ids of records that ConferenceLinks keeps at a time

// The links of the messages of one conference, its records read again from its file where the ids of
// the messages replied to need them. The ids worked out last are kept in a table of fixed size, where a
// thread's first message and the replies near each other in the file are read once.
class ConferenceLinks {
 public:
  ConferenceLinks(int fd, const ConferenceIndex& index, IdPlace place);

  // The links of the record at offset, whose header and text the caller has read. References hold
  // the chain back to the thread's first message, and the id its REPLY kludge names where the
  // conference does not hold that one; of more than MAX_REFERENCES, the oldest and the nearest.
  MessageLinks linksOf(int64_t offset, const uint8_t* header, const uint8_t* text);

 private:
  std::string idOf(uint32_t record);
  std::string elsewhereOf(uint32_t record);

  int fd_;
  const ConferenceIndex& index_;
  IdPlace place_;
  struct KnownId {
    uint32_t record = UINT32_MAX;
    std::string id;
  };
  std::vector<KnownId> ids_;  // record r's id, if known, at r % KNOWN_IDS
  MessageHeader header_;
  uint8_t text_[MESSAGE_TEXT_SIZE];
};
