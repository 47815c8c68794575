// Tests of reading CONTROL.DAT in the layouts that real packets use.
#include "packet/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One layout of CONTROL.DAT with what parseControl must make of it. The conferences are plain
// pairs, so that a row can list them in braces.
struct ControlCase {
  const char* name;
  std::string text;
  std::string boardName;
  std::string packetId;
  std::vector<std::pair<int, std::string>> conferences;
};

// Lines 1 to 10 of a packet with the given line 5, each line ended by `end`.
std::string head(const std::string& line5, const std::string& end = "\r\n") {
  const std::string lines[] = {"My BBS", "Town, ST", "555-1212", "Sysop", line5, "01-02-1994,12:00:00",
                               "USER",   "",         "0",        "2"};
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

TEST(ControlTest, ReadsTheLayoutsOfRealPackets) {
  const ControlCase cases[] = {
      {"number and name lines in pairs", head("0,MYBBS") + "2\r\n0\r\nMain\r\n1\r\nNews\r\n7\r\nLocal chat\r\n",
       "My BBS", "MYBBS", {{0, "Main"}, {1, "News"}, {7, "Local chat"}}},
      {"names without number lines", head("0,MYBBS") + "1\r\nMain Board\r\nGeneral Discussion\r\nHELLO\r\n",
       "My BBS", "MYBBS", {{0, "Main Board"}, {1, "General Discussion"}}},
      {"cut names, numbering from 1, blank before the comma, extra lines",
       "MAX BBS\r\n\r\n555-1212\r\nSysop\r\n0 ,MAXBBS\r\nx\r\nUSER\r\n\r\n0\r\n3\r\n1\r\n1\r\nMUFFIN_MAIN \r\n2\r\n"
       "MUFFIN_NETMA\r\nWELCOME\r\nNEWS\r\nGOODBYE\r\n0\r\n",
       "MAX BBS", "MAXBBS", {{1, "MUFFIN_MAIN"}, {2, "MUFFIN_NETMA"}}},
      {"line feeds alone, blanks around the comma", head("  12345 ,  LFBBS  ", "\n") + "0\n3\nOnly\n", "My BBS",
       "LFBBS", {{3, "Only"}}},
      {"no comma on line 5", head("LFBBS") + "0\r\n0\r\nMain\r\n", "My BBS", "", {{0, "Main"}}},
      {"a list cut short by the end of the file", head("0,CUT") + "5\r\n0\r\nMain\r\n1\r\nNews\r\n2", "My BBS",
       "CUT", {{0, "Main"}, {1, "News"}, {2, ""}}},
      {"a number listed twice counts once", head("0,TWICE") + "2\r\n4\r\nFirst\r\n4\r\nAgain\r\n5\r\nOther\r\n",
       "My BBS", "TWICE", {{4, "First"}, {5, "Other"}}},
      {"0x1A ends the file", head("0,EOF") + "0\r\nMain\x1A\r\n", "My BBS", "EOF", {{0, "Main"}}},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    ControlFile control;
    std::string problem;
    ASSERT_TRUE(parseControl(c.text, control, problem)) << problem;
    EXPECT_EQ(control.boardName, c.boardName);
    EXPECT_EQ(control.packetId, c.packetId);
    // PacketConference has no comparison of its own, so the result is copied into pairs.
    std::vector<std::pair<int, std::string>> got;
    for (const PacketConference& p : control.conferences) got.emplace_back(p.number, p.name);
    EXPECT_EQ(got, c.conferences);
  }
}

TEST(ControlTest, EveryConferenceNumberOnceInAListOfTheLargestSize) {
  // All 65,536 numbers from the top down, those listed again further on with other names.
  std::string pairs = head("0,ALL") + "65535\r\n", names = head("0,ALL") + "65535\r\n";
  std::vector<std::pair<int, std::string>> expected;
  // The counter is signed, since the loop ends only when it drops below 0.
  for (int n = 65535; n >= 0; n--) {
    const std::string name = "Conference " + std::to_string(n);
    // An even number below 65000 is replaced by the odd one just above it, which the previous
    // round has listed: 64998 is written as 64999, so the name "Conference 64998" must be dropped.
    pairs += std::to_string(n % 2 == 0 && n < 65000 ? n + 1 : n) + "\r\n" + name + "\r\n";
    names += name + "\r\n";
    // Only first listings are expected: the odd numbers, and all from 65000 up.
    if (n % 2 != 0 || n >= 65000) expected.emplace_back(n, name);
  }
  ControlFile control;
  std::string problem;
  ASSERT_TRUE(parseControl(pairs, control, problem)) << problem;
  std::vector<std::pair<int, std::string>> got;
  for (const PacketConference& p : control.conferences) got.emplace_back(p.number, p.name);
  EXPECT_EQ(got, expected);

  // The same ControlFile is used again; parseControl empties it first, so nothing of the pairs is
  // left.
  ASSERT_TRUE(parseControl(names, control, problem)) << problem;
  ASSERT_EQ(control.conferences.size(), 65536u);
  for (size_t i = 0; i < control.conferences.size(); i++) {
    ASSERT_EQ(control.conferences[i].number, i);
    // Names alone are numbered by position while the list runs downwards, so conference 0 is
    // called "Conference 65535".
    ASSERT_EQ(control.conferences[i].name, "Conference " + std::to_string(65535 - i));
  }
}

TEST(ControlTest, AFileWithoutAConferenceCountIsRefused) {
  const std::string texts[] = {"", "My BBS\r\nTown\r\n", head("0,X") + "many\r\n0\r\nMain\r\n"};
  for (const std::string& text : texts) {
    ControlFile control;
    std::string problem;
    EXPECT_FALSE(parseControl(text, control, problem)) << text;
    EXPECT_NE(problem.find("CONTROL.DAT"), std::string::npos);
  }
}

}  // namespace
