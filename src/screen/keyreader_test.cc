// Tests of the key reader with a fake terminal and a fake clock: keys never depend on how their bytes
// were split into reads, nor on how long the program was busy between the reads.
#include "screen/keyreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace {

using std::chrono::milliseconds;

struct Key {
  const char* bytes;
  int16_t key;
};

// Every key the program acts on, in the forms terminals send, and characters of every kind.
const Key KEYS[] = {
    {"\x1b[Z", KEY_SHIFT_TAB}, {"\x1b\t", KEY_SHIFT_TAB},  {"\x1bOP", KEY_F1},           {"\x1b[11~", KEY_F1},
    {"\x1b[[A", KEY_F1},       {"\x1b[15~", KEY_F5},       {"\x1b[[E", KEY_F5},          {"\x1b[21~", KEY_F10},
    {"\x1b[1~", KEY_HOME},     {"\x1b[7~", KEY_HOME},      {"\x1b[H", KEY_HOME},         {"\x1bOH", KEY_HOME},
    {"\x1b[4~", KEY_END},      {"\x1b[8~", KEY_END},       {"\x1b[F", KEY_END},          {"\x1bOF", KEY_END},
    {"\x1b[5~", KEY_PGUP},     {"\x1b[6~", KEY_PGDN},      {"\x1b[2~", KEY_INS},         {"\x1b[3~", KEY_DEL},
    {"\x1b[A", KEY_UP},        {"\x1bOA", KEY_UP},         {"\x1b[B", KEY_DOWN},         {"\x1bOB", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},     {"\x1bOC", KEY_RIGHT},      {"\x1b[D", KEY_LEFT},         {"\x1bOD", KEY_LEFT},
    {"\x1b[1;5H", KEY_CTRL_HOME}, {"\x1b[1;5~", KEY_CTRL_HOME}, {"\x1b[7;5~", KEY_CTRL_HOME}, {"\x1b[7^", KEY_CTRL_HOME},
    {"\x1b[1;5F", KEY_CTRL_END},  {"\x1b[4;5~", KEY_CTRL_END},  {"\x1b[8;5~", KEY_CTRL_END},  {"\x1b[8^", KEY_CTRL_END},
    {"\x1b[5;5~", KEY_CTRL_PGUP}, {"\x1b[5^", KEY_CTRL_PGUP},   {"\x1b[6;5~", KEY_CTRL_PGDN}, {"\x1b[6^", KEY_CTRL_PGDN},
    {"a", 'a'},                {"\x7f", KEY_BACKSPACE},    {"\t", KEY_TAB},              {"\r", KEY_CR},
    {"\x01", 1},               {"\xc3\xa9", 0x82},         {"\xe2\x95\x94", 0xC9},       {"\x1b", KEY_ESC},
};

int indexOf(const char* bytes) {
  for (int i = 0; i < static_cast<int>(std::size(KEYS)); i++)
    if (strcmp(KEYS[i].bytes, bytes) == 0) return i;
  return -1;
}

// A terminal whose bytes wait from the moment they were typed; a read takes at most `chunk` of them.
struct FakeTerminal {
  std::string bytes;
  size_t waiting = 0;  // bytes[0, waiting) have been typed
  size_t read = 0;
  size_t chunk = 64;
};

int readFake(void* context, uint8_t* into, int room) {
  FakeTerminal& t = *static_cast<FakeTerminal*>(context);
  const size_t n = std::min({static_cast<size_t>(room), t.waiting - t.read, t.chunk});
  std::copy_n(t.bytes.begin() + static_cast<long>(t.read), n, into);
  t.read += n;
  return static_cast<int>(n);
}

struct Mixture {
  std::string bytes;
  std::vector<int16_t> keys;
};

// The bytes of the keys in the order given. An Esc is followed only by a key that starts with ESC, or
// by nothing: Esc and then a letter in one burst cannot be told from an Alt combination.
Mixture mix(const std::vector<int>& order) {
  Mixture m;
  for (int i : order) {
    m.bytes += KEYS[i].bytes;
    m.keys.push_back(KEYS[i].key);
  }
  return m;
}

// Runs the reader as the program does: a pump, then the keys it settled handled one at a time, each
// taking `busy` during which the rest of the bytes are typed; at the end a quiet pause settles the rest.
std::vector<int16_t> readAsTheProgramDoes(const Mixture& m, size_t typedFirst, size_t chunk, milliseconds busy,
                                          bool oneKeyAPump) {
  KeyReader reader{};
  FakeTerminal terminal{m.bytes, typedFirst, 0, chunk};
  KeyClock::time_point now{};
  std::vector<int16_t> keys;
  for (int pumps = 0; pumps < 1000 && (keys.size() < m.keys.size()); pumps++) {
    EXPECT_TRUE(pumpKeys(reader, readFake, &terminal, now, true));
    int16_t key;
    while (takeKey(reader, &key)) {
      keys.push_back(key);
      if (oneKeyAPump) break;
    }
    terminal.waiting = terminal.bytes.size();
    now += busy;
    if (terminal.read == terminal.bytes.size() && reader.keyCount == 0) now += ESC_DELAY;
  }
  return keys;
}

std::string hex(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    char h[4];
    snprintf(h, sizeof h, "%02x ", c);
    s += h;
  }
  return s;
}

TEST(KeyReaderTest, EveryKeyAloneWithTheProgramIdle) {
  for (int i = 0; i < static_cast<int>(std::size(KEYS)); i++) {
    const Mixture m = mix({i});
    EXPECT_EQ(readAsTheProgramDoes(m, m.bytes.size(), 64, milliseconds(1), false), m.keys) << hex(m.bytes);
  }
}

TEST(KeyReaderTest, BurstsReadInAnyPiecesWhileTheProgramIsBusyGiveTheSameKeys) {
  // All the keys, then a held Ctrl-PgDn, then two Up presses and an Esc at the very end: longer than
  // the reader's buffer, so that reads end inside sequences.
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(std::size(KEYS)); i++) order.push_back(i);
  for (int i = 0; i < 12; i++) order.push_back(indexOf("\x1b[6;5~"));
  order.insert(order.end(), {indexOf("\x1b[A"), indexOf("\x1b[A"), indexOf("\x1b")});
  const Mixture m = mix(order);
  ASSERT_GT(m.bytes.size(), 3u * KEY_READER_BYTES);
  for (size_t typedFirst = 0; typedFirst <= m.bytes.size(); typedFirst++) {
    for (size_t chunk : {1, 5, 64}) {
      for (bool oneKeyAPump : {true, false}) {
        const auto keys = readAsTheProgramDoes(m, typedFirst, chunk, ESC_DELAY + milliseconds(5), oneKeyAPump);
        ASSERT_EQ(keys, m.keys) << "typed first " << typedFirst << ", reads of " << chunk;
      }
    }
  }
}

TEST(KeyReaderTest, ALoneEscIsTakenAfterTheEscDelayOfSilenceAndOnlyThen) {
  KeyReader reader{};
  FakeTerminal terminal{"\x1b[A\x1b", 1};
  const KeyClock::time_point start{};
  int16_t key;
  // The rest of a sequence within the delay completes it.
  ASSERT_TRUE(pumpKeys(reader, readFake, &terminal, start, true));
  EXPECT_FALSE(takeKey(reader, &key));
  EXPECT_EQ(keysSettleAt(reader), start + ESC_DELAY);
  terminal.waiting = 3;
  ASSERT_TRUE(pumpKeys(reader, readFake, &terminal, start + ESC_DELAY - milliseconds(1), true));
  ASSERT_TRUE(takeKey(reader, &key));
  EXPECT_EQ(key, KEY_UP);
  EXPECT_EQ(keysSettleAt(reader), KeyClock::time_point::max());

  // A lone ESC waits out the delay from its own arrival, however long the program was busy before.
  const KeyClock::time_point later = start + milliseconds(500);
  terminal.waiting = 4;
  ASSERT_TRUE(pumpKeys(reader, readFake, &terminal, later, true));
  EXPECT_FALSE(takeKey(reader, &key));
  ASSERT_TRUE(pumpKeys(reader, readFake, &terminal, later + ESC_DELAY - milliseconds(1), true));
  EXPECT_FALSE(takeKey(reader, &key));
  ASSERT_TRUE(pumpKeys(reader, readFake, &terminal, later + ESC_DELAY, true));
  ASSERT_TRUE(takeKey(reader, &key));
  EXPECT_EQ(key, KEY_ESC);
}

TEST(KeyReaderTest, AGoneTerminalIsReported) {
  KeyReader reader{};
  auto gone = [](void*, uint8_t*, int) { return -1; };
  EXPECT_FALSE(pumpKeys(reader, gone, nullptr, KeyClock::time_point{}, true));
}

}  // namespace
