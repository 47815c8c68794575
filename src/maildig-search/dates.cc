// Reading dates and times, and the day of the week.
#include "dates.h"

namespace {

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The number of the digits at text[at, at + count), or -1 when one of them is not a digit.
int digits(const uint8_t* text, int at, int count) {
  int value = 0;
  for (int i = at; i < at + count; i++) {
    if (!isDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t calendarDay(int year, int month, int day) {
  static const int LENGTHS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return 0;
  const int length = LENGTHS[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
  if (day > length) return 0;
  return year * 10000 + month * 100 + day;
}

int32_t shortDate(const uint8_t* text) {
  if (text[2] != '-' || text[5] != '-') return 0;
  const int month = digits(text, 0, 2), day = digits(text, 3, 2), year = digits(text, 6, 2);
  if (month < 0 || day < 0 || year < 0) return 0;
  return calendarDay(year < 80 ? 2000 + year : 1900 + year, month, day);
}

}  // namespace

int32_t parseDateArgument(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (text.size() == 8) return shortDate(bytes);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
  const int year = digits(bytes, 0, 4), month = digits(bytes, 5, 2), day = digits(bytes, 8, 2);
  if (year < 0 || month < 0 || day < 0) return 0;
  return calendarDay(year, month, day);
}

int32_t parseHeaderDate(const uint8_t* field) { return shortDate(field); }

int parseHeaderTime(const uint8_t* field) {
  if (field[2] != ':') return -1;
  const int hours = digits(field, 0, 2), minutes = digits(field, 3, 2);
  if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) return -1;
  return hours * 60 + minutes;
}

int weekday(int32_t day) {
  // Sakamoto's method: the year counted from March, so that a leap day ends it.
  static const int OFFSETS[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int year = day / 10000;
  const int month = day / 100 % 100, date = day % 100;
  if (month < 3) year--;
  return (year + year / 4 - year / 100 + year / 400 + OFFSETS[month - 1] + date) % 7;
}
