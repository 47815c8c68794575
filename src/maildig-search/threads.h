// The threads of a conference, for the exports' ids and replies and for --thread: the message each
// record replies to, found within its conference by its REPLY kludge (the message whose MSGID it
// names) or, without one, by its header's reference number; and the links written out for a message,
// its Message-ID, In-Reply-To and References.
//
// The links form a forest: a record that replies to itself replies to nothing, and where replies run
// in a loop, the loop's first record in the file replies to nothing, so that every chain ends. The
// index is built by one pass over the conference's records and holds about 30 bytes a record (some
// 65 while it is built): 30 MB for a conference of a million messages.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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
  // The replies to record r, in file order: children[childStarts[r]] up to children[childStarts[r + 1]].
  std::vector<uint32_t> childStarts, children;

  // The record whose header is at offset, or -1.
  int32_t recordAt(int64_t offset) const;
};

// Reads every record of the conference's file, as long as it is now, by the program's rule into the index.
void buildConferenceIndex(int fd, ConferenceIndex* index);

// The header offsets of every record in the threads of the records at `offsets` (the first message
// of each thread and all the replies to it, and to them), each once, in file order. An offset that is
// no record of the index stays, alone.
std::vector<int64_t> threadOffsets(const ConferenceIndex& index, const std::vector<int64_t>& offsets);

struct MessageLinks {
  std::string id;
  std::string inReplyTo;                // empty for none
  std::vector<std::string> references;  // the oldest first, the message replied to last
};

// The links of the messages of one conference, its records read again from its file where the ids of
// the messages replied to need them; each record's id is worked out once.
class ConferenceLinks {
 public:
  ConferenceLinks(int fd, const ConferenceIndex& index, IdPlace place);

  // The links of the record at offset, whose header and text the caller has read. References hold
  // the chain back to the thread's first message, and the id its REPLY kludge names where the
  // conference does not hold that one; of more than MAX_REFERENCES, the oldest and the nearest.
  MessageLinks linksOf(int64_t offset, const uint8_t* header, const uint8_t* text);

 private:
  const std::string& idOf(uint32_t record);
  std::string elsewhereOf(uint32_t record);
  void read(uint32_t record);

  int fd_;
  const ConferenceIndex& index_;
  IdPlace place_;
  std::unordered_map<uint32_t, std::string> ids_;
  MessageHeader header_;
  uint8_t text_[MESSAGE_TEXT_SIZE];
};
