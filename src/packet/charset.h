// Which messages of a packet are written in UTF-8, and their conversion to the code page 437 records
// that the program reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a door says of a message's character set.
enum class CharsetMark {
  NONE,   // nothing: the text decides
  UTF8,   // UTF-8
  OTHER,  // another one (code page 437, Latin-1, ...): the record stays as it is
};

// The marks of HEADERS.DAT, the file of further header lines that some doors add to a packet: one
// section per message, named by the offset in MESSAGES.DAT of its header block in hexadecimal
// ("[80]" for the first message), with "Utf8 = true" (or "Utf8: true") in the section of a UTF-8
// message, or a FidoNet character set in "X-FTN-CHRS". Fed in pieces of any size; a line longer than
// a few kilobytes is read by its start only. Of several sections of one offset the first counts. A
// section of an offset where no message can start (between blocks, or past the largest MESSAGES.DAT
// read) marks nothing, so that what is kept stays within a few MiB however large the file is.
class HeadersDat {
 public:
  void feed(std::string_view bytes);
  // Ends the file; call before markAt.
  void finish();
  CharsetMark markAt(uint64_t offset) const;

 private:
  void line(std::string_view text);
  void closeSection();

  std::string line_;  // the line being read
  bool inSection_ = false;
  uint64_t section_ = 0;
  CharsetMark utf8Key_ = CharsetMark::NONE, chrsKey_ = CharsetMark::NONE;
  std::vector<uint8_t> marks_;  // the mark of each block, two bits a block, as far as the last one marked
};

// Whether a message is UTF-8. A mark decides: HEADERS.DAT's, else a CHRS kludge line ("@CHRS: UTF-8 4",
// or with ^A in place of @) among the first lines of the text. Without one, a text is UTF-8 when it is
// valid UTF-8 and its lines end in line feeds; a text of code page 437 ends its lines in 0xE3, which
// UTF-8 never holds alone. `text` is the record's text blocks.
bool isUtf8Message(CharsetMark mark, std::string_view text);

// The stand-in for a character that code page 437 has no byte for.
constexpr char STAND_IN = '?';

// Rewrites a whole record (header and text blocks) of a UTF-8 message in code page 437: each character
// as its code page 437 byte, typographic quotes, dashes and the ellipsis as their ASCII look-alikes,
// accents that follow their letter as the accented letter, and STAND_IN for the rest; line feeds (and
// CR LF pairs) become the line end 0xE3. The padding of the last block is dropped, the text padded with
// blanks to whole blocks again and the block count written anew. Of the addressee, sender and subject,
// each that is valid UTF-8 (a character cut off at the end of the field included) is rewritten the same
// way; another is left as it stands.
void convertUtf8Record(std::string& record);

// The code page 437 bytes of UTF-8 text, by the rules above; `lines` turns line feeds into 0xE3. A byte
// that is not part of valid UTF-8 becomes STAND_IN, or a line end where it is 0xE3.
std::string utf8ToCp437Text(std::string_view utf8, bool lines);
