// Tests of the key decoder: what terminals send, against the KeyCodes the program acts on.
#include "screen/keydecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "screen/screen.h"

namespace {

struct Case {
  const char* bytes;
  bool complete;  // no more bytes are coming
  bool utf8;
  KeyDecode status;
  int16_t key;    // -1: the bytes make no key
  int used;
};

std::string show(const char* bytes) {
  std::string s;
  for (const char* p = bytes; *p; p++) {
    char hex[8];
    snprintf(hex, sizeof hex, "%02x ", static_cast<uint8_t>(*p));
    s += hex;
  }
  return s;
}

TEST(KeyDecodeTest, SequencesOfCommonTerminals) {
  const Case cases[] = {
      {"a", false, true, KeyDecode::DONE, 'a', 1},
      {"\x01", false, true, KeyDecode::DONE, 1, 1},           // Ctrl-A is a character
      {"\x03", false, true, KeyDecode::DONE, 3, 1},           // so is Ctrl-C in raw mode
      {"\x1a", false, true, KeyDecode::DONE, 26, 1},          // and Ctrl-Z
      {"\x7f", false, true, KeyDecode::DONE, KEY_BACKSPACE, 1},
      {"\x08", false, true, KeyDecode::DONE, KEY_BACKSPACE, 1},
      {"\t", false, true, KeyDecode::DONE, KEY_TAB, 1},
      {"\r", false, true, KeyDecode::DONE, KEY_CR, 1},
      {"\x1b", false, true, KeyDecode::NEED_MORE, 0, 0},      // Esc waits for the rest of a sequence
      {"\x1b", true, true, KeyDecode::DONE, KEY_ESC, 1},      // ... until the delay has passed
      {"\x1b\x1b", false, true, KeyDecode::DONE, KEY_ESC, 1},
      {"\x1b[Z", false, true, KeyDecode::DONE, KEY_SHIFT_TAB, 3},
      {"\x1b\t", false, true, KeyDecode::DONE, KEY_SHIFT_TAB, 2},
      {"\x1bOP", false, true, KeyDecode::DONE, KEY_F1, 3},
      {"\x1b[[A", false, true, KeyDecode::DONE, KEY_F1, 4},   // Linux console
      {"\x1b[11~", false, true, KeyDecode::DONE, KEY_F1, 5},  // rxvt
      {"\x1b[15~", false, true, KeyDecode::DONE, KEY_F5, 5},
      {"\x1b[[E", false, true, KeyDecode::DONE, KEY_F5, 4},
      {"\x1b[21~", false, true, KeyDecode::DONE, KEY_F10, 5},
      {"\x1b[1~", false, true, KeyDecode::DONE, KEY_HOME, 4},
      {"\x1bOH", false, true, KeyDecode::DONE, KEY_HOME, 3},
      {"\x1b[H", false, true, KeyDecode::DONE, KEY_HOME, 3},
      {"\x1b[4~", false, true, KeyDecode::DONE, KEY_END, 4},
      {"\x1bOF", false, true, KeyDecode::DONE, KEY_END, 3},
      {"\x1b[5~", false, true, KeyDecode::DONE, KEY_PGUP, 4},
      {"\x1b[6~", false, true, KeyDecode::DONE, KEY_PGDN, 4},
      {"\x1b[2~", false, true, KeyDecode::DONE, KEY_INS, 4},
      {"\x1b[3~", false, true, KeyDecode::DONE, KEY_DEL, 4},
      {"\x1b[A", false, true, KeyDecode::DONE, KEY_UP, 3},
      {"\x1bOB", false, true, KeyDecode::DONE, KEY_DOWN, 3},
      {"\x1b[C", false, true, KeyDecode::DONE, KEY_RIGHT, 3},
      {"\x1bOD", false, true, KeyDecode::DONE, KEY_LEFT, 3},
      {"\x1b[1;5H", false, true, KeyDecode::DONE, KEY_CTRL_HOME, 6},
      {"\x1b[7^", false, true, KeyDecode::DONE, KEY_CTRL_HOME, 4},
      {"\x1b[1;5F", false, true, KeyDecode::DONE, KEY_CTRL_END, 6},
      {"\x1b[5;5~", false, true, KeyDecode::DONE, KEY_CTRL_PGUP, 6},
      {"\x1b[6;5~", false, true, KeyDecode::DONE, KEY_CTRL_PGDN, 6},
      {"\x1b[6^", false, true, KeyDecode::DONE, KEY_CTRL_PGDN, 4},
      // Unknown sequences and Alt combinations are one key that does nothing, never typed characters.
      {"\x1b[1;5D", false, true, KeyDecode::DONE, -1, 6},     // Ctrl-Left
      {"\x1bOQ", false, true, KeyDecode::DONE, -1, 3},        // F2
      {"\x1b[24;2~", false, true, KeyDecode::DONE, -1, 7},    // Shift-F12
      {"\x1b" "a", false, true, KeyDecode::DONE, -1, 2},      // Alt-a
      {"\x1b[1;5", false, true, KeyDecode::NEED_MORE, 0, 0},  // a sequence still arriving
      {"\x1b[1;5", true, true, KeyDecode::DONE, -1, 5},       // ... that never ends
      {"\x1b[1\x01", false, true, KeyDecode::DONE, -1, 3},    // broken off by a control byte, kept
      {"\x1b[A\x1b[B", false, true, KeyDecode::DONE, KEY_UP, 3},
      // UTF-8 input becomes the CP437 byte of the character.
      {"\xc3\xa9", false, true, KeyDecode::DONE, 0x82, 2},            // é
      {"\xce\xb1", false, true, KeyDecode::DONE, 0xE0, 2},            // α, CP437 0xE0
      {"\xe2\x95\x94", false, true, KeyDecode::DONE, 0xC9, 3},        // ╔
      {"\xe2\x98\xba", false, true, KeyDecode::DONE, 0x01, 3},        // ☺ is character 1
      {"\xe2\x82\xac", false, true, KeyDecode::DONE, -1, 3},          // € has no CP437 byte
      {"\xc3", false, true, KeyDecode::NEED_MORE, 0, 0},
      {"\xc3", true, true, KeyDecode::DONE, -1, 1},
      {"\xe9z", false, true, KeyDecode::DONE, -1, 1},                 // a lone Latin-1 byte
      {"\xc0\x80", false, true, KeyDecode::DONE, -1, 1},              // an overlong form
      // Bytes that are no UTF-8 are dropped one at a time, at once; an open sequence waits.
      {"\xe0\x80\xaf", false, true, KeyDecode::DONE, -1, 1},          // overlong in three bytes
      {"\xed\xa0\x80", false, true, KeyDecode::DONE, -1, 1},          // a surrogate
      {"\xf4\x90\x80\x80", false, true, KeyDecode::DONE, -1, 1},      // past U+10FFFF
      {"\xe0\x80", false, true, KeyDecode::DONE, -1, 1},              // no byte could mend it
      {"\xe2\x82z", false, true, KeyDecode::DONE, -1, 1},             // broken off: z comes next
      {"\x82z", false, true, KeyDecode::DONE, -1, 1},
      {"\xe2\x82", false, true, KeyDecode::NEED_MORE, 0, 0},
      {"\xe2\x82", true, true, KeyDecode::DONE, -1, 2},
      {"\xe9", false, false, KeyDecode::DONE, 0xE9, 1},               // outside UTF-8: the byte itself
      {"\xe0", false, false, KeyDecode::DONE, 0xE0, 1},
      {"\0", false, true, KeyDecode::DONE, 256 + 3, 1},               // Ctrl-@: an extended key
  };
  for (const Case& c : cases) {
    const int length = c.bytes[0] == '\0' ? 1 : static_cast<int>(strlen(c.bytes));
    int16_t key = 0;
    int used = 0;
    const KeyDecode status =
        decodeKey(reinterpret_cast<const uint8_t*>(c.bytes), length, c.complete, c.utf8, &key, &used);
    ASSERT_EQ(status, c.status) << show(c.bytes);
    if (status == KeyDecode::DONE) {
      EXPECT_EQ(key, c.key) << show(c.bytes);
      EXPECT_EQ(used, c.used) << show(c.bytes);
    }
  }
}

TEST(KeyDecodeTest, OverlongSequenceIsCutAtTheSameByteHoweverItArrives) {
  // ESC [, 30 parameter bytes, then a final byte: one byte past the longest sequence.
  const std::string bytes = "\x1b[" + std::string(30, '1') + "~";
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (int length : {32, 33}) {
    int16_t key = 0;
    int used = 0;
    ASSERT_EQ(decodeKey(data, length, false, true, &key, &used), KeyDecode::DONE) << length;
    EXPECT_EQ(key, -1) << length;
    EXPECT_EQ(used, 32) << length;
  }
}

TEST(KeyDecodeTest, SequencesFromTheTerminalDescriptionAreAdded) {
  const uint8_t bytes[] = "\x1b[194~";
  int16_t key;
  int used;
  decodeKey(bytes, 6, false, true, &key, &used);
  EXPECT_EQ(key, -1);
  ASSERT_TRUE(addKeySequence("[194~", KEY_F10));
  decodeKey(bytes, 6, false, true, &key, &used);
  EXPECT_EQ(key, KEY_F10);
  EXPECT_EQ(used, 6);
  EXPECT_FALSE(addKeySequence("[0123456789012345~", KEY_F1));
}

TEST(KeyDecodeTest, KeysOfTheTerminalDescriptionAreTakenByTheirTerminfoNames) {
  struct Named {
    const char* name;
    KeyCode key;
  };
  static const Named NAMED[] = {
      {"kcbt", KEY_SHIFT_TAB}, {"kf1", KEY_F1},          {"kf5", KEY_F5},           {"kf10", KEY_F10},
      {"khome", KEY_HOME},     {"kend", KEY_END},        {"kpp", KEY_PGUP},         {"knp", KEY_PGDN},
      {"kcuu1", KEY_UP},       {"kcud1", KEY_DOWN},      {"kcub1", KEY_LEFT},       {"kcuf1", KEY_RIGHT},
      {"kich1", KEY_INS},      {"kdch1", KEY_DEL},       {"kHOM5", KEY_CTRL_HOME},  {"kEND5", KEY_CTRL_END},
      {"kPRV5", KEY_CTRL_PGUP}, {"kNXT5", KEY_CTRL_PGDN},
  };
  // A description whose sequences no terminal sends by default: ESC [ 9, two digits for the entry, ~.
  static std::string sequences[std::size(NAMED)];
  for (size_t i = 0; i < std::size(NAMED); i++) sequences[i] = "\x1b[9" + std::to_string(10 + i) + "~";
  addTerminfoKeys([](const char* name) -> const char* {
    for (size_t i = 0; i < std::size(NAMED); i++)
      if (strcmp(NAMED[i].name, name) == 0) return sequences[i].c_str();
    return nullptr;
  });
  for (size_t i = 0; i < std::size(NAMED); i++) {
    int16_t key = 0;
    int used = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(sequences[i].data());
    decodeKey(bytes, static_cast<int>(sequences[i].size()), false, true, &key, &used);
    EXPECT_EQ(key, NAMED[i].key) << NAMED[i].name;
    EXPECT_EQ(used, 6) << NAMED[i].name;
  }
}

}  // namespace
