// Turns the bytes a terminal sends for a key into the key's KeyCode, by a table of escape sequences.
#pragma once

#include <cstdint>

enum class KeyDecode { NEED_MORE, DONE };

// Decodes the key at the start of bytes[0, length), length >= 1. With `complete` no further bytes are
// coming for now (the Esc delay has passed), so a partial sequence is settled as it stands. With `utf8`
// bytes from 0x80 are read as UTF-8 (base/utf8.h) and turned into their CP437 byte; otherwise each is a
// character. On DONE, *used (at least 1) bytes are consumed and *key is the KeyCode, or -1 when the
// bytes make no key the program knows (an unknown escape sequence, an Alt combination, a character
// outside CP437, a byte that is not UTF-8).
KeyDecode decodeKey(const uint8_t* bytes, int length, bool complete, bool utf8, int16_t* key, int* used);

// Adds an escape sequence that the terminal's description names, given without its leading ESC, to
// those built in. Returns false when it is too long or the table of added sequences is full.
bool addKeySequence(const char* sequence, int16_t key);

// Reads the sequence of a key from the terminal's description by its terminfo name (kf1, kcuu1, ...),
// or gives nullptr when the description has none.
using KeyCapability = const char* (*)(const char* name);
// Adds the sequences that the terminal's description gives for the keys the program acts on; those that
// are not escape sequences are passed over.
void addTerminfoKeys(KeyCapability capability);
