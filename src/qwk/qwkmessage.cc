// Whole records: the header block and the blank padding of the last text block.
#include "qwk/qwkmessage.h"

void appendMessage(std::string& out, const MessageFields& fields, const std::string& text) {
  uint8_t header[BLOCK_SIZE];
  const int64_t textBlocks = textBlocksFor(text.size());
  writeHeader(header, fields, textBlocks + 1);
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  out += text;
  out.append(static_cast<size_t>(textBlocks * BLOCK_SIZE) - text.size(), ' ');
}
