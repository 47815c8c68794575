// Writing message records in the QWK message layout: a 128-byte header block, then the text blocks.
#pragma once

#include <cstdint>
#include <string>

#include "qwk/headerfields.h"

// The number of text blocks that hold `length` bytes of text.
inline int64_t textBlocksFor(size_t length) { return static_cast<int64_t>((length + BLOCK_SIZE - 1) / BLOCK_SIZE); }

// Appends one record to out: its header with the block count of the text, then the text (code page
// 437 bytes, lines ended by 0xE3) blank-padded to whole blocks.
void appendMessage(std::string& out, const MessageFields& fields, const std::string& text);
