// Loading the screen file: the painted background of the form.
#include "screen/screenfile.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/dospath.h"
#include "screen/screen.h"
#include "screen/screenlayout.h"
#include "screen/status.h"

namespace {

// The file's bytes in order, through a small buffer; past the end (or on a read error) each byte
// reads as 0xFF.
struct ByteReader {
  int fd;
  uint8_t buffer[4096];
  int position, length;
  bool ended;
};

uint8_t nextByte(ByteReader& r) {
  if (r.position == r.length && !r.ended) {
    ssize_t n;
    do {
      n = read(r.fd, r.buffer, sizeof r.buffer);
    } while (n < 0 && errno == EINTR);
    r.position = 0;
    r.length = n > 0 ? static_cast<int>(n) : 0;
    r.ended = n <= 0;
  }
  return r.position < r.length ? r.buffer[r.position++] : 0xFF;
}

ByteReader reader;

// What the last load left in each cell it paints, as a character and its attribute.
uint8_t background[SCREEN_FILE_PAINTED_ROWS][SCREEN_COLUMNS][2];

// The copies that come with the program, relative to its directory, in the order they are tried: the
// installed layout (PREFIX/bin beside PREFIX/share), so that a moved installation finds its own copy,
// then the build tree, where the program and the screen file are written side by side.
const char* const COPIES_WITH_PROGRAM[] = {"../share/maildig/maildig.scr", "maildig.scr"};

char programDirectory[PATH_MAX];

int openScreenFile() {
  const int fd = openDosPath("maildig.scr");
  if (fd >= 0 || programDirectory[0] == '\0') return fd;
  for (const char* copy : COPIES_WITH_PROGRAM) {
    char path[PATH_MAX];
    const int length = snprintf(path, sizeof path, "%s/%s", programDirectory, copy);
    if (length <= 0 || length >= static_cast<int>(sizeof path)) continue;
    const int found = openRegularFile(path);
    if (found >= 0) return found;
  }
  return -1;
}

}  // namespace

void setProgramDirectory(const char* directory) {
  const size_t length = strlen(directory);
  if (length >= sizeof programDirectory) {
    programDirectory[0] = '\0';
    return;
  }
  memcpy(programDirectory, directory, length + 1);
}

int16_t loadScreenFile() {
  reader.fd = openScreenFile();
  if (reader.fd < 0) {
    for (int16_t row = 0; row < SCREEN_FILE_PAINTED_ROWS; row++) {
      for (int16_t column = 0; column < SCREEN_COLUMNS; column++) {
        background[row][column][0] = cellChar(row, column);
        background[row][column][1] = cellAttr(row, column);
      }
    }
    return STATUS_NO_SCREEN_FILE;
  }
  reader.position = reader.length = 0;
  reader.ended = false;
  for (int i = 0; i < SCREEN_FILE_HEADER_SIZE; i++) nextByte(reader);
  for (int16_t row = 0; row < SCREEN_FILE_PAINTED_ROWS; row++) {
    for (int16_t column = 0; column < SCREEN_COLUMNS; column++) {
      const uint8_t character = nextByte(reader);
      const uint8_t attribute = nextByte(reader);
      background[row][column][0] = character;
      background[row][column][1] = attribute;
      putChar(character, row, column, attribute % 16, attribute / 16);
    }
  }
  close(reader.fd);
  return STATUS_NONE;
}

void repaintFromScreenFile(int16_t row, int16_t left, int16_t right) {
  for (int16_t column = left; column < right; column++) {
    const uint8_t attribute = background[row][column][1];
    putChar(background[row][column][0], row, column, attribute % 16, attribute / 16);
  }
}
