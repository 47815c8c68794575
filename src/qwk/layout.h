// The QWK message record as packets and message files hold it: a header block, then the text blocks,
// each of BLOCK_SIZE bytes. Every field of the header block is named here, by its offset and width.
#pragma once

#include <cstdint>

constexpr int BLOCK_SIZE = 128;
constexpr uint8_t LINE_END = 0xE3;  // ends each line of a text

// `width` bytes of the header block from `offset` on.
struct HeaderField {
  int offset;
  int width;
};

constexpr HeaderField HEADER_STATUS = {0, 1};            // ' ' public and unread; others tell private, read
constexpr HeaderField HEADER_NUMBER = {1, 7};            // message number, ASCII digits padded with blanks
constexpr HeaderField HEADER_DATE = {8, 8};              // "MM-DD-YY"
constexpr HeaderField HEADER_TIME = {16, 5};             // "HH:MM"
constexpr HeaderField HEADER_TO = {21, 25};              // addressee, blank-padded
constexpr HeaderField HEADER_FROM = {46, 25};            // sender, blank-padded
constexpr HeaderField HEADER_SUBJECT = {71, 25};         // blank-padded
constexpr HeaderField HEADER_PASSWORD = {96, 12};        // blank when the message has none
constexpr HeaderField HEADER_REFERENCE = {108, 8};       // number of the message replied to; blank for none
constexpr HeaderField HEADER_BLOCK_COUNT = {116, 6};     // blocks of the record, the header's included, ASCII
constexpr HeaderField HEADER_ACTIVE = {122, 1};          // ACTIVE_MESSAGE, or 0xE2 for a killed message
constexpr HeaderField HEADER_CONFERENCE = {123, 2};      // conference number, 16 bits, low byte first
constexpr HeaderField HEADER_LOGICAL_NUMBER = {125, 2};  // the message's place in its packet, low byte first
constexpr HeaderField HEADER_NET_TAG = {127, 1};         // '*' when the text carries a network tag line

constexpr uint8_t ACTIVE_MESSAGE = 0xE1;

static_assert(HEADER_NET_TAG.offset + HEADER_NET_TAG.width == BLOCK_SIZE, "the fields fill the header block");
