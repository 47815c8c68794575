// The Message-IDs of the exports: the one a MSGID kludge gives, or one made from what identifies the
// message in the base. Both are RFC 5322 ids, "<LEFT@RIGHT>" of dot-atom text, that never hold a byte
// that RFC 5322 does not allow there, and no two messages of a base share one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "description.h"

constexpr size_t MAX_MESSAGE_ID = 250;  // the brackets included

// What names a conference in the ids made for its messages, each in ASCII capitals and at most 12
// bytes: its file's name and the directory that holds it.
struct IdPlace {
  std::string file;
  std::string board;
};

// A conference of the base: its file's name and its board's directory.
IdPlace idPlaceOf(const ConferenceDescription& conference);
// A FILE of the command line, opened as fd: the names of the file and of its directory as the file
// system has them, so that a conference's file gives the ids of the base however it is named. Longer
// names are told apart by their first 12 bytes.
IdPlace idPlaceOfFile(int fd, const std::string& path);

// The id of a MSGID or REPLY kludge's value "ADDRESS SERIAL": <SERIAL@ADDRESS>, each byte that the id
// may not hold as "=" and its two hex digits (a dot in the serial too, so that no such id is ever one
// of the made ones); empty when the value is no such pair or the id would be longer than MAX_MESSAGE_ID.
std::string kludgeMessageId(std::string_view value);

// The ids that a text's MSGID and REPLY kludges give; empty where it has none, or one that gives none.
// *settled, where given, tells whether the start of the text settles them, as of a text read in part
// (visitStartKludges).
struct KludgeIds {
  std::string msgid;
  std::string reply;
};
KludgeIds kludgeIdsOf(const uint8_t* text, bool* settled = nullptr);

// The id made from the header's message number, date, time and sender, and the place, under the
// reserved domain .invalid: <NUMBER.DATE.TIME.SENDER@FILE.BOARD.invalid>, the fields without their
// padding, the bytes that a dot-atom may not hold (dots and "=" among them) as "=" and two hex digits,
// and an empty field as "=". A message whose number an earlier record of the conference holds too
// gets the number of such records as a fifth part. Never longer than MAX_MESSAGE_ID.
std::string madeMessageId(const uint8_t* header, uint32_t ordinal, const IdPlace& place);

// The number part of the made id as a key: two records have the same key exactly when their ids have
// the same number part, that is when they hold the same message number (or the same bytes that are none).
uint64_t numberKey(const uint8_t* header);
