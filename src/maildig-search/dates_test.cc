// Dates of the command line and of headers, and the header filters.
#include "dates.h"

#include <gtest/gtest.h>

#include <string>

#include "filters.h"
#include "options.h"
#include "qwk/qwkmessage.h"

namespace {

// The length picks the form: 8 characters are read as MM-DD-YY, 10 as YYYY-MM-DD, and any other
// length gives 0. So "94-02-21" has its dashes in place but fails as month 94, and "02-21-94 "
// fails for its ninth character. 12-31-79 lands in 2079 because 79 is below the pivot of 80.
TEST(Dates, Arguments) {
  const struct {
    const char* text;
    int32_t day;
  } cases[] = {
      {"1994-02-21", 19940221}, {"02-21-94", 19940221}, {"01-01-80", 19800101}, {"12-31-79", 20791231},
      {"02-29-00", 20000229},   {"2000-02-29", 20000229}, {"1900-02-29", 0},    {"2024-02-29", 20240229},
      {"2023-02-29", 0},        {"1994-04-31", 0},       {"1994-13-01", 0},     {"1994-00-10", 0},
      {"1994-01-00", 0},        {"94-02-21", 0},         {"2-21-94", 0},        {"02/21/94", 0},
      {"1994-2-21", 0},         {"", 0},                 {"19940221", 0},       {"02-21-94 ", 0},
      {"+994-02-21", 0},        {"0000-01-01", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDateArgument(c.text), c.day) << c.text;
}

// The parsers take a bare pointer and check no length, so each literal fills its field, 8 bytes
// for a date and 5 for a time, with blanks where needed. "1-2-94  " fails because its third byte
// is not a dash.
TEST(Dates, HeaderFieldsAndWeekdays) {
  const struct {
    const char* field;
    int32_t day;
  } dates[] = {{"02-21-94", 19940221}, {"12-31-99", 19991231}, {"01-01-00", 20000101}, {"1-2-94  ", 0},
               {"        ", 0},        {"02-30-94", 0},        {"ab-cd-ef", 0},        {"02-21-9\x01", 0}};
  for (const auto& d : dates)
    EXPECT_EQ(parseHeaderDate(reinterpret_cast<const uint8_t*>(d.field)), d.day) << d.field;
  const struct {
    const char* field;
    int minutes;
  } times[] = {{"00:00", 0}, {"23:59", 1439}, {"24:00", -1}, {"12:60", -1}, {"1:05 ", -1}, {"12-34", -1}};
  for (const auto& t : times) EXPECT_EQ(parseHeaderTime(reinterpret_cast<const uint8_t*>(t.field)), t.minutes) << t.field;
  // 1970-01-01 was a Thursday, 1993-12-31 a Friday, 2000-02-29 a Tuesday, 2079-12-31 a Sunday.
  EXPECT_EQ(weekday(19700101), 4);
  EXPECT_EQ(weekday(19931231), 5);
  // January and February count with the year before: 1999 + 499 - 19 + 4 + 3 + 29 = 2515, and 2515
  // % 7 = 2.
  EXPECT_EQ(weekday(20000229), 2);
  // The last day that a two-digit year can give.
  EXPECT_EQ(weekday(20791231), 0);
}

// Builds a record without text, whose bytes begin with the header block. The filters read it
// through a pointer, so the string must live until filterHeader returns.
std::string header(const std::string& from, const std::string& to, const std::string& subject, const std::string& date) {
  std::string record;
  appendMessage(record, {.number = 1, .date = date, .time = "12:00", .to = to, .from = from, .subject = subject}, "");
  return record;
}

TEST(Filters, SubstringsWithoutRegardToCaseAndDaysBothIncluded) {
  Options options;
  options.from = "bob";
  options.subject = "caf\x90";  // É: matches é as well
  // The bounds are tested on both sides: 02-01 and 02-28 pass, 01-31 and 03-01 fail.
  options.since = 19940201;
  options.until = 19940228;
  const HeaderFilter filter = headerFilterOf(options);
  const struct {
    std::string header;
    FilterResult result;
  } cases[] = {
      {header("BOBBY TABLES", "ALL", "Caf\x82 talk", "02-01-94"), FILTER_PASS},
      {header("Jim-Bob", "ALL", "CAF\x90", "02-28-94"), FILTER_PASS},
      {header("BOB", "ALL", "CAF\x90", "01-31-94"), FILTER_FAIL},
      {header("BOB", "ALL", "CAF\x90", "03-01-94"), FILTER_FAIL},
      {header("ROBERT", "ALL", "CAF\x90", "02-10-94"), FILTER_FAIL},
      {header("BOB", "ALL", "CAFE", "02-10-94"), FILTER_FAIL},
      {header("BOB", "ALL", "CAF\x90", "02/10/94"), FILTER_UNDATED},
      {header("BOB", "ALL", "CAF\x90", "        "), FILTER_UNDATED},
      // The text filters come first: a message they leave out is not counted for its date.
      {header("SUE", "ALL", "CAF\x90", "xx-xx-xx"), FILTER_FAIL},
  };
  // In a QWK header the 88 bytes from offset 8 run from the date to the subject (8 + 5 + 3 * 25),
  // enough to tell which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(filterHeader(filter, reinterpret_cast<const uint8_t*>(c.header.data())), c.result) << c.header.substr(8, 88);

  // Without a date bound a date that does not parse is no concern; the addressee is a filter of its own.
  Options to;
  to.to = "sysop";
  const HeaderFilter byAddressee = headerFilterOf(to);
  EXPECT_EQ(filterHeader(byAddressee, reinterpret_cast<const uint8_t*>(header("A", "The Sysop", "", "garbage!").data())),
            FILTER_PASS);
  // The word stands in the sender and the subject but not in the addressee, so a filter that
  // looked in the wrong field would pass here.
  EXPECT_EQ(filterHeader(byAddressee, reinterpret_cast<const uint8_t*>(header("Sysop", "ALL", "Sysop", "").data())),
            FILTER_FAIL);
}

}  // namespace
