// Status indexes: every operation of the program that can fail returns one, in every layer, and the
// screen's statusTexts (screen/status.h) holds the text of each; the form fields' one-line help follows.
#pragma once

#include <cstdint>

constexpr int16_t STATUS_NONE = 0;
constexpr int16_t STATUS_NO_SCREEN_FILE = 1;
constexpr int16_t STATUS_NO_CONFERENCE = 2;
constexpr int16_t STATUS_NO_MESSAGES = 3;
constexpr int16_t STATUS_PAREN_MISMATCH = 4;
constexpr int16_t STATUS_FIELD_HELP = 5;  // 5 to 13: the help of fields 0 to 8
constexpr int16_t FIELD_HELP_COUNT = 9;
constexpr int16_t STATUS_NO_CONFIG = 14;
constexpr int16_t STATUS_BAD_EXPRESSION = 15;  // with --extended-regexp only
constexpr int16_t STATUS_COUNT = 16;
