// The headless backend, a test tool: keys come from a queue the test fills, and the test reads the
// screen model. When the queue runs dry, the next key is Esc and the underrun is recorded, so that a
// loop under test always ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Blanks the screen model, empties the key queue and clears the underrun.
void headlessReset();
void headlessPushKeys(std::initializer_list<int16_t> keys);
// Queues one key per byte of text.
void headlessPushText(const char* text);
int headlessKeysLeft();
bool headlessUnderrun();
// Row r of the screen as 80 characters (CP437 bytes as they stand).
std::string headlessRow(int16_t row);
// Columns [left, left + width) of row r.
std::string headlessText(int16_t row, int16_t left, int16_t width);
// Calls watcher each time a key is taken, before the taker sees it: a test's view of the screen while
// a modal display waits. nullptr stops watching.
void headlessWatch(void (*watcher)());
// How often the display was brought up to date.
int headlessShowCount();
