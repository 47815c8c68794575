// Dates and times of message headers and of the command line. A calendar day is held as
// YYYYMMDD (19931231), so that days compare as numbers; 0 is no day.
#pragma once

#include <cstdint>
#include <string_view>

// A day of the command line, as YYYY-MM-DD or as a header writes it, MM-DD-YY; 0 when it is neither
// form or no such day exists.
int32_t parseDateArgument(std::string_view text);

// The header's date field, 8 bytes MM-DD-YY; 0 when it does not parse. A two-digit year lies in
// 1980-2079: QWK dates from before 1980 do not exist, and 80 would otherwise be read as 2080.
int32_t parseHeaderDate(const uint8_t* field);

// The header's time field, 5 bytes HH:MM, as minutes after midnight; -1 when it does not parse.
int parseHeaderTime(const uint8_t* field);

// The day of the week of a valid day, 0 for Sunday to 6 for Saturday.
int weekday(int32_t day);
