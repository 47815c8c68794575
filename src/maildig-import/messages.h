// The QWK message record as packets and conference files carry it: the header fields an import needs,
// the structural test that tells a header from a banner or a damaged block, and the scan of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "search/record.h"

// Header fields beyond those the program reads (search/record.h names those), by offset in the block.
constexpr int HEADER_NUMBER = 1;          // 7 bytes, ASCII digits, right- or left-justified with blanks
constexpr int NUMBER_LENGTH = 7;
constexpr int DATE_LENGTH = 8;            // "MM-DD-YY"
constexpr int TIME_LENGTH = 5;            // "HH:MM"
constexpr int NAME_LENGTH = 25;           // addressee, sender and subject alike
constexpr int HEADER_CONFERENCE = 123;    // 2 bytes, little-endian conference number

// Whether a block is a message header by its structure: a message number of digits within blanks, a
// date "NN-NN-NN" (or with slashes), a time "NN:NN" and a block count of at least 1 in digits followed
// by blanks or NULs. Banners ("Produced by ...") and text blocks fail it whatever their words.
bool isMessageHeader(const uint8_t* block);

// The block count of a header that isMessageHeader accepted.
uint32_t headerBlockCount(const uint8_t* header);
uint16_t headerConference(const uint8_t* header);

// What makes two records the same message: number, date, time, sender, addressee and subject. Blanks
// around the number and trailing blanks or NULs of the names do not count.
std::string messageKey(const uint8_t* header);

// One record of a scanned file: where it starts and how many bytes it takes, header included.
struct Record {
  size_t offset;
  size_t length;
  uint16_t conference;
};

// Parts of a file that hold no whole record.
enum class DamageKind {
  RUNS_PAST_END,   // a header whose block count reaches past the end of the file
  NOT_A_RECORD,    // blocks that are neither a header nor blank padding, between records
  TRAILING_BYTES,  // the file ends with less than a block, not all padding
};

struct Damage {
  DamageKind kind;
  size_t offset;  // of the first byte concerned
  size_t length;  // bytes concerned: up to the end of the file for RUNS_PAST_END
};

struct MessageScan {
  std::vector<Record> records;
  std::vector<Damage> damage;
};

// Scans a MESSAGES.DAT (withBanner: block 0 is skipped when it is not a header) or a conference file
// (no banner). After a damaged part the scan goes on at the next block that is a header, so that the
// records after it are still found; blocks of blanks, NULs or 0x1A bytes between records are skipped.
MessageScan scanMessages(std::span<const uint8_t> data, bool withBanner);
