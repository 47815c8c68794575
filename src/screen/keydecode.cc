// The key decoder: escape sequences of xterm, tmux, screen, rxvt and the Linux console, those that the
// terminal's description names, and UTF-8 input.
#include "screen/keydecode.h"

#include <cstring>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"
#include "screen/screen.h"

namespace {

struct KeySequence {
  const char* bytes;  // what follows the ESC
  KeyCode key;
};

// Read top to bottom; a terminal's variant is one more line.
const KeySequence KEY_SEQUENCES[] = {
    {"[Z", KEY_SHIFT_TAB},     {"\t", KEY_SHIFT_TAB},
    {"OP", KEY_F1},            {"[11~", KEY_F1},          {"[[A", KEY_F1},
    {"[15~", KEY_F5},          {"[[E", KEY_F5},
    {"[21~", KEY_F10},
    {"[1~", KEY_HOME},         {"[7~", KEY_HOME},         {"[H", KEY_HOME},      {"OH", KEY_HOME},
    {"[4~", KEY_END},          {"[8~", KEY_END},          {"[F", KEY_END},       {"OF", KEY_END},
    {"[5~", KEY_PGUP},         {"[6~", KEY_PGDN},
    {"[2~", KEY_INS},          {"[3~", KEY_DEL},
    {"[A", KEY_UP},            {"OA", KEY_UP},
    {"[B", KEY_DOWN},          {"OB", KEY_DOWN},
    {"[C", KEY_RIGHT},         {"OC", KEY_RIGHT},
    {"[D", KEY_LEFT},          {"OD", KEY_LEFT},
    {"[1;5H", KEY_CTRL_HOME},  {"[1;5~", KEY_CTRL_HOME},  {"[7;5~", KEY_CTRL_HOME}, {"[7^", KEY_CTRL_HOME},
    {"[1;5F", KEY_CTRL_END},   {"[4;5~", KEY_CTRL_END},   {"[8;5~", KEY_CTRL_END},  {"[8^", KEY_CTRL_END},
    {"[5;5~", KEY_CTRL_PGUP},  {"[5^", KEY_CTRL_PGUP},
    {"[6;5~", KEY_CTRL_PGDN},  {"[6^", KEY_CTRL_PGDN},
};

// The terminfo names of the keys the program acts on, for the sequences a terminal's description adds.
const struct {
  const char* name;
  KeyCode key;
} TERMINFO_KEYS[] = {
    {"kcbt", KEY_SHIFT_TAB},   {"kf1", KEY_F1},          {"kf5", KEY_F5},           {"kf10", KEY_F10},
    {"khome", KEY_HOME},       {"kcuu1", KEY_UP},        {"kpp", KEY_PGUP},         {"kcub1", KEY_LEFT},
    {"kcuf1", KEY_RIGHT},      {"kend", KEY_END},        {"kcud1", KEY_DOWN},       {"knp", KEY_PGDN},
    {"kich1", KEY_INS},        {"kdch1", KEY_DEL},       {"kEND5", KEY_CTRL_END},   {"kNXT5", KEY_CTRL_PGDN},
    {"kHOM5", KEY_CTRL_HOME},  {"kPRV5", KEY_CTRL_PGUP},
};

constexpr int MAX_ADDED = 32;
constexpr int MAX_SEQUENCE = 15;
struct AddedSequence {
  char bytes[MAX_SEQUENCE + 1];
  KeyCode key;
};
AddedSequence addedSequences[MAX_ADDED];
int addedCount = 0;

// A sequence whose final byte has not come after this many bytes is not one.
constexpr int LONGEST_SEQUENCE = 32;

int16_t lookUp(const uint8_t* bytes, int length) {
  for (const KeySequence& s : KEY_SEQUENCES)
    if (static_cast<int>(strlen(s.bytes)) == length && memcmp(s.bytes, bytes, length) == 0) return s.key;
  for (int i = 0; i < addedCount; i++)
    if (static_cast<int>(strlen(addedSequences[i].bytes)) == length &&
        memcmp(addedSequences[i].bytes, bytes, length) == 0)
      return addedSequences[i].key;
  return -1;
}

// A character typed on a UTF-8 terminal: its CP437 byte, or -1 for a character outside CP437. Bytes that
// make no character are dropped one by one, so that the next byte is read afresh; a sequence that the
// bytes so far leave open waits for the rest, and is dropped whole once no more is coming.
KeyDecode decodeUtf8Key(const uint8_t* bytes, int length, bool complete, int16_t* key, int* used) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  const Utf8Character c = decodeUtf8At(text, 0);
  if (c.codepoint == UTF8_CUT && !complete) return KeyDecode::NEED_MORE;
  *used = static_cast<int>(c.length);
  *key = c.codepoint < 0 ? -1 : static_cast<int16_t>(unicodeToCp437(static_cast<uint32_t>(c.codepoint)));
  return KeyDecode::DONE;
}

}  // namespace

KeyDecode decodeKey(const uint8_t* bytes, int length, bool complete, bool utf8, int16_t* key, int* used) {
  const uint8_t first = bytes[0];
  if (first != 0x1B) {
    if (first >= 0x80 && utf8) return decodeUtf8Key(bytes, length, complete, key, used);
    *used = 1;
    if (first == 0x7F) {
      *key = KEY_BACKSPACE;
    } else if (first == 0) {
      *key = 256 + 3;  // Ctrl-@, which a PC reports as scan code 3 without a character
    } else {
      *key = first;
    }
    return KeyDecode::DONE;
  }

  if (length == 1) {
    if (!complete) return KeyDecode::NEED_MORE;
    *key = KEY_ESC, *used = 1;
    return KeyDecode::DONE;
  }
  const uint8_t second = bytes[1];
  if (second == 0x1B) {  // Esc, then the start of another key
    *key = KEY_ESC, *used = 1;
    return KeyDecode::DONE;
  }
  if (second != '[' && second != 'O') {  // ESC TAB, or an Alt combination
    *key = lookUp(bytes + 1, 1), *used = 2;
    return KeyDecode::DONE;
  }

  int end;  // one past the last byte of the sequence
  int i = 2;
  if (second == '[' && length > 2 && bytes[2] == '[') {  // the Linux console's ESC [ [ A for F1
    i = 3;
    if (i == length && !complete) return KeyDecode::NEED_MORE;
    end = i < length ? i + 1 : i;
  } else {
    while (i < length && i < LONGEST_SEQUENCE && bytes[i] >= 0x20 && bytes[i] <= 0x3F) i++;
    if (i == length && !complete && i < LONGEST_SEQUENCE) return KeyDecode::NEED_MORE;
    // A byte outside the sequence grammar ends a broken sequence just before it. A sequence cut at its
    // longest ends there, whether or not its next byte has arrived yet, so that the keys decoded do not
    // depend on how the terminal's bytes were split into reads.
    end = (i < length && i < LONGEST_SEQUENCE && bytes[i] >= 0x40 && bytes[i] <= 0x7E) ? i + 1 : i;
  }
  *key = lookUp(bytes + 1, end - 1), *used = end;
  return KeyDecode::DONE;
}

bool addKeySequence(const char* sequence, int16_t key) {
  const size_t length = strlen(sequence);
  if (addedCount == MAX_ADDED || length == 0 || length > MAX_SEQUENCE) return false;
  memcpy(addedSequences[addedCount].bytes, sequence, length + 1);
  addedSequences[addedCount].key = key;
  addedCount++;
  return true;
}

void addTerminfoKeys(KeyCapability capability) {
  for (const auto& k : TERMINFO_KEYS) {
    const char* s = capability(k.name);
    if (s != nullptr && s[0] == '\x1b' && s[1] != '\0') addKeySequence(s + 1, k.key);
  }
}
