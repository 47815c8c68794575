// The terminal backend: shows the screen model through ncursesw and decodes the terminal's key bytes.
// The only file that includes curses, whose macros (KEY_HOME, OK, timeout ...) clash with our names.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/backend.h"
#include "base/cp437.h"
#include "screen/keydecode.h"
#include "screen/keyreader.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace {

enum class ColourMode { NONE, EIGHT, SIXTEEN };

SCREEN* terminalScreen;
bool unicodeGlyphs;
ColourMode colourMode;
termios savedTermios;
bool haveSavedTermios;

// What the terminal shows now, to send only the cells that changed.
uint8_t shownChars[SCREEN_ROWS][SCREEN_COLUMNS];
uint8_t shownAttrs[SCREEN_ROWS][SCREEN_COLUMNS];
bool repaintAll = true;
bool windowTooSmall;
int cursorVisibility = -1;

volatile sig_atomic_t resizePending;

KeyReader keyReader;

// Written by the fatal-signal handler, which may not call curses: leave the alternate screen, reset the
// colours, show the cursor.
char emergencyReset[256];
size_t emergencyResetLength;
// Without civis (vt100) the cursor cannot be hidden and shows wherever curses last wrote.
bool cursorHides;

// PC colour numbers to curses colour numbers: the PC puts blue at 1 and red at 4, ANSI the other way.
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char TOO_SMALL[] = "MAILDIG needs a window of at least 80 x 25.";

const char* capability(const char* name) {
  const char* s = tigetstr(name);
  return (s == nullptr || s == reinterpret_cast<const char*>(-1)) ? nullptr : s;
}

// A padding mark ($<5>, $<50/>, $<2*>) at s, or 0: the length of the mark.
size_t paddingLength(const char* s) {
  if (s[0] != '$' || s[1] != '<') return 0;
  size_t n = 2;
  while ((s[n] >= '0' && s[n] <= '9') || s[n] == '.' || s[n] == '*' || s[n] == '/') n++;
  return s[n] == '>' && n > 2 ? n + 1 : 0;
}

// Appends a capability without its padding marks, which only tputs understands: for the bytes that the
// fatal-signal handler writes itself, where curses may not be called.
void appendCapability(char* out, size_t size, size_t* length, const char* name) {
  const char* s = capability(name);
  if (s == nullptr) return;
  size_t n = *length;
  for (size_t i = 0; s[i] != '\0';) {
    if (const size_t mark = paddingLength(s + i)) {
      i += mark;
    } else {
      if (n + 1 >= size) return;  // a capability that does not fit is left out whole
      out[n++] = s[i++];
    }
  }
  *length = n;
}

int putTerminalByte(int byte) { return putchar(byte); }

void restoreTerminalFromSignal(int signalNumber) {
  if (emergencyResetLength != 0) {
    ssize_t ignored = write(STDOUT_FILENO, emergencyReset, emergencyResetLength);
    (void)ignored;
  }
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void noteResize(int) { resizePending = 1; }

void installSignalHandlers() {
  struct sigaction fatal {};
  fatal.sa_handler = restoreTerminalFromSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND;
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(s, &fatal, nullptr);
  struct sigaction resize {};
  resize.sa_handler = noteResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
}

void setUpColours() {
  colourMode = ColourMode::NONE;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 256) {
    colourMode = ColourMode::SIXTEEN;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colourMode = ColourMode::EIGHT;
  } else {
    return;
  }
  // Pair 0 cannot be defined; it is made black on black, the pair of attribute 0.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  const int colours = colourMode == ColourMode::SIXTEEN ? 16 : 8;
  for (int background = 0; background < colours; background++) {
    for (int foreground = 0; foreground < colours; foreground++) {
      const int pair = background * colours + foreground;
      if (pair == 0) continue;
      init_pair(static_cast<short>(pair), static_cast<short>(PC_TO_CURSES[foreground & 7] + (foreground & 8)),
                static_cast<short>(PC_TO_CURSES[background & 7] + (background & 8)));
    }
  }
}

void attributeToCurses(uint8_t attribute, attr_t* attrs, short* pair) {
  const int foreground = attribute & 15;
  const int background = attribute >> 4;  // bit 7 makes a bright background where there are 16 colours
  *attrs = A_NORMAL;
  *pair = 0;
  switch (colourMode) {
    case ColourMode::SIXTEEN:
      *pair = static_cast<short>(background * 16 + foreground);
      break;
    case ColourMode::EIGHT:
      *pair = static_cast<short>((background & 7) * 8 + (foreground & 7));
      if (foreground & 8) *attrs |= A_BOLD;
      break;
    case ColourMode::NONE:
      if ((background & 7) != 0) *attrs |= A_REVERSE;
      if (foreground & 8) *attrs |= A_BOLD;
      break;
  }
}

void drawCell(int row, int column) {
  const uint8_t character = screenModel.chars[row][column];
  const uint8_t attribute = screenModel.attrs[row][column];
  wchar_t glyph[2] = {unicodeGlyphs ? static_cast<wchar_t>(cp437ToUnicode(character))
                                    : static_cast<wchar_t>(cp437ToAscii(character)),
                      L'\0'};
  attr_t attrs;
  short pair;
  attributeToCurses(attribute, &attrs, &pair);
  cchar_t cell;
  setcchar(&cell, glyph, attrs, pair, nullptr);
  mvadd_wch(row, column, &cell);
  shownChars[row][column] = character;
  shownAttrs[row][column] = attribute;
}

void setCursorVisibility(int visibility) {
  if (visibility != cursorVisibility) {
    curs_set(visibility);
    cursorVisibility = visibility;
  }
}

// A cursor that the terminal cannot hide is parked in the window's bottom-right corner, a cell the
// program never writes, instead of beside the last cell drawn (on a frame, or in a field).
void hideTerminalCursor() {
  setCursorVisibility(0);
  if (!cursorHides) move(LINES - 1, COLS - 1);
}

void takeResize() {
  if (!resizePending) return;
  resizePending = 0;
  winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
  repaintAll = true;
}

// Writes the text from the top left, broken at blanks into lines of the window's width, so that even a
// narrow window shows all of it.
void showNotice(const char* text) {
  const int length = static_cast<int>(strlen(text));
  for (int start = 0, row = 0; start < length && row < LINES; row++) {
    int end = start + COLS < length ? start + COLS : length;
    if (end < length) {
      int blank = end;
      while (blank > start && text[blank] != ' ') blank--;
      if (blank > start) end = blank;
    }
    mvaddnstr(row, 0, text + start, end - start);
    for (start = end; text[start] == ' ';) start++;
  }
}

void show() {
  takeResize();
  const bool tooSmall = LINES < SCREEN_ROWS || COLS < SCREEN_COLUMNS;
  if (tooSmall == windowTooSmall && !repaintAll) {
    if (tooSmall) return;  // the notice stands as it was painted
  } else {
    // What the terminal shows after a resize, or after the other picture, is unknown: curses clears it
    // and paints every cell of the new picture, for the window's size as it is now.
    clearok(curscr, TRUE);
    erase();
    repaintAll = true;
  }
  windowTooSmall = tooSmall;
  if (tooSmall) {
    attr_t attrs;
    short pair;
    attributeToCurses(colourAttribute(PC_LIGHT_GREY, PC_BLACK), &attrs, &pair);
    attr_set(attrs, pair, nullptr);
    showNotice(TOO_SMALL);
    attr_set(A_NORMAL, 0, nullptr);
    hideTerminalCursor();
    repaintAll = false;
    refresh();
    return;
  }
  for (int r = 0; r < SCREEN_ROWS; r++)
    for (int c = 0; c < SCREEN_COLUMNS; c++)
      if (repaintAll || shownChars[r][c] != screenModel.chars[r][c] || shownAttrs[r][c] != screenModel.attrs[r][c])
        drawCell(r, c);
  repaintAll = false;
  const int row = screenModel.cursorRow, column = screenModel.cursorColumn;
  if (row >= 0 && row < SCREEN_ROWS && column >= 0 && column < SCREEN_COLUMNS) {
    move(row, column);
    setCursorVisibility(1);
  } else {
    hideTerminalCursor();
  }
  refresh();
}

// A terminal that is gone (end of input, or a read error) ends the program as a hang-up does.
void terminalLost() { raise(SIGHUP); }

// The terminal as the key reader's input: the bytes that wait now, never waiting for more.
int readTerminal(void*, uint8_t* into, int room) {
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    if (input.revents & (POLLERR | POLLNVAL)) return -1;
    const ssize_t n = read(STDIN_FILENO, into, static_cast<size_t>(room));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<int>(n) : -1;
  }
}

}  // namespace

bool backendOpen() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    fprintf(stderr, "maildig: standard input and output must be a terminal\n");
    return false;
  }
  setlocale(LC_ALL, "");
  unicodeGlyphs = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  haveSavedTermios = tcgetattr(STDIN_FILENO, &savedTermios) == 0;

  const char* term = getenv("TERM");
  terminalScreen = newterm(nullptr, stdout, stdin);
  if (terminalScreen == nullptr) {
    fprintf(stderr, "maildig: unknown terminal type '%s'\n", term != nullptr ? term : "");
    return false;
  }
  if (capability("cup") == nullptr) {
    endwin();
    delscreen(terminalScreen);
    fprintf(stderr, "maildig: the terminal '%s' cannot place the cursor\n", term != nullptr ? term : "");
    return false;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  setUpColours();
  addTerminfoKeys(capability);

  appendCapability(emergencyReset, sizeof emergencyReset, &emergencyResetLength, "sgr0");
  appendCapability(emergencyReset, sizeof emergencyReset, &emergencyResetLength, "cnorm");
  appendCapability(emergencyReset, sizeof emergencyReset, &emergencyResetLength, "rmcup");
  cursorHides = capability("civis") != nullptr;
  installSignalHandlers();
  return true;
}

void backendClose() {
  endwin();
  // The program ends on an empty screen, the main one too; tputs turns the padding into delays.
  if (const char* clear = capability("clear")) {
    tputs(clear, 1, putTerminalByte);
    fflush(stdout);
  }
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  delscreen(terminalScreen);
  terminalScreen = nullptr;
}

void backendShow() { show(); }

bool backendKeyWaiting(int waitMilliseconds) {
  const KeyClock::time_point deadline = KeyClock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (resizePending) show();
    if (!pumpKeys(keyReader, readTerminal, nullptr, KeyClock::now(), unicodeGlyphs)) terminalLost();
    if (keyReader.keyCount > 0) return true;
    const KeyClock::time_point now = KeyClock::now();
    if (now >= deadline) return false;
    const KeyClock::time_point until = std::min(deadline, keysSettleAt(keyReader));
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    poll(&input, 1, static_cast<int>(wait.count() > 0 ? wait.count() : 0));
  }
}

int16_t backendTakeKey() {
  int16_t key = 0;
  takeKey(keyReader, &key);
  return key;
}
