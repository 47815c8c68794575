// The headless backend for tests.
#include "screen/headless.h"

#include "screen/backend.h"
#include "screen/screen.h"

namespace {
// Plays keyboard and display for tests: keys wait in a ring buffer, and showing the screen only
// adds to a counter. This state lasts for the whole process, so a test that relies on a fresh
// start calls headlessReset before it sets a watcher or queues keys.
constexpr int QUEUE_SIZE = 4096;
int16_t queue[QUEUE_SIZE];
int queueHead, queueCount;
bool underrun;
int showCount;
void (*keyWatcher)();
}  // namespace

bool backendOpen() { return true; }
void backendClose() {}
void backendShow() { showCount++; }

// An empty queue is reported as a key (an Esc) once the caller is ready to wait, so loops end.
bool backendKeyWaiting(int waitMilliseconds) { return queueCount > 0 || waitMilliseconds > 0; }

int16_t backendTakeKey() {
  // Runs ahead of the empty check, so the watcher also sees the screen when a dry queue yields
  // Esc.
  if (keyWatcher != nullptr) keyWatcher();
  if (queueCount == 0) {
    underrun = true;
    return KEY_ESC;
  }
  const int16_t key = queue[queueHead];
  queueHead = (queueHead + 1) % QUEUE_SIZE;
  queueCount--;
  return key;
}

void headlessReset() {
  restoreTextMode();
  queueHead = queueCount = 0;
  underrun = false;
  showCount = 0;
  keyWatcher = nullptr;
}

void headlessWatch(void (*watcher)()) { keyWatcher = watcher; }

void headlessPushKeys(std::initializer_list<int16_t> keys) {
  for (int16_t key : keys) {
    // The slot wraps: with the head at 4095 and one key waiting, the next goes to index 0.
    queue[(queueHead + queueCount) % QUEUE_SIZE] = key;
    queueCount++;
  }
}

void headlessPushText(const char* text) {
  // The step through uint8_t keeps high bytes positive where char is signed: 0x82 is queued as
  // 130, not -126.
  for (const char* p = text; *p != '\0'; p++) headlessPushKeys({static_cast<int16_t>(static_cast<uint8_t>(*p))});
}

int headlessKeysLeft() { return queueCount; }
bool headlessUnderrun() { return underrun; }

std::string headlessRow(int16_t row) { return headlessText(row, 0, SCREEN_COLUMNS); }

std::string headlessText(int16_t row, int16_t left, int16_t width) {
  std::string text;
  for (int16_t c = left; c < left + width; c++) text += static_cast<char>(cellChar(row, c));
  return text;
}

int headlessShowCount() { return showCount; }
