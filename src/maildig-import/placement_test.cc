// Tests of where a packet's conferences go, on config.qwk texts alone: no disk is read.
#include "placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks placeConferences against config.qwk texts held in memory. Each case goes through place,
// which parses the text, makes numbered conferences, runs the placement and flattens what it wrote
// into plain values that can be compared. The table covers listed files, new boards, a full or cut
// short config and a name clash; a last check looks at the conference where a board overflows.
struct Placed {
  int number;
  std::string dosPath;  // empty: no place
  bool listed;
  bool operator==(const Placed&) const = default;
};

// GoogleTest prints a Placed through this when a comparison fails; without it the report would
// show raw bytes.
std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << "{" << p.number << ", " << p.dosPath << ", " << p.listed << "}";
}

struct Result {
  std::vector<Placed> placed;
  std::vector<std::string> newBoards;
  std::string problem;
};

// Conferences are numbered from 0 and their files named after them, so number 1 is C0001.MSG,
// which is what the table's texts refer to.
Result place(const std::string& config, const std::string& id, int conferences) {
  // Sized in full at once: the pointers into it must stay valid, since placeConferences writes its
  // results through them.
  std::vector<PlacedConference> list(static_cast<size_t>(conferences));
  std::vector<PlacedConference*> pointers;
  for (int i = 0; i < conferences; i++) {
    char name[16];
    snprintf(name, sizeof name, "C%04d.MSG", i);
    list[static_cast<size_t>(i)].number = static_cast<uint16_t>(i);
    list[static_cast<size_t>(i)].messages = 2;
    list[static_cast<size_t>(i)].fileName = name;
    pointers.push_back(&list[static_cast<size_t>(i)]);
  }
  const Placement placement = placeConferences(parseConfig(config), id, "Board", pointers);
  Result result;
  // An unplaced conference, with part still -1, shows as an empty path.
  for (const PlacedConference& c : list) result.placed.push_back({c.number, c.part < 0 ? "" : c.dosPath, c.listed});
  for (const NewBoard& b : placement.newBoards) result.newBoards.push_back(b.baseDirectory + b.boardDirectory);
  result.problem = placement.problem;
  return result;
}

std::string boards(int count) {
  std::string config = std::to_string(count) + "\n";
  for (int i = 0; i < count; i++) config += "D:\\B" + std::to_string(i) + "\\\nB" + std::to_string(i) + "\nName\n0\n";
  return config;
}

TEST(PlacementTest, ConferencesGoWhereTheListNamesThemOrOnTheFamilysBoards) {
  const struct {
    const char* name;
    const char* id;
    std::string config;
    int conferences;
    std::vector<Placed> first;  // the placement of the first conferences
    std::vector<std::string> newBoards;
    const char* problem;  // a part of it; "" for none
  } cases[] = {
      {"an empty base", "FAM", "", 2, {{0, "boards/FAM\\C0000.MSG", false}, {1, "boards/FAM\\C0001.MSG", false}}, {"boards/FAM"}, ""},
      {"a file the list names, in its own spelling", "FAM", "1\nboards/\nFAM\nBoard\n1\nc0001.msg\nOld\n", 2,
       {{0, "boards/FAM\\C0000.MSG", false}, {1, "boards/FAM\\c0001.msg", true}}, {}, ""},
      {"more than a board holds", "FAM", "", 51, {{0, "boards/FAM\\C0000.MSG", false}}, {"boards/FAM", "boards/FAM.2"}, ""},
      {"config.qwk full", "FAM", boards(10), 1, {{0, "", false}}, {}, "config.qwk has no room for conferences 0"},
      {"config.qwk cut short", "FAM", "3\nboards/\n", 1, {{0, "", false}}, {}, "config.qwk ends before the boards"},
      {"another packet's further board in the way", "FAM2", "2\nboards/\nFAM\nBoard\n0\nboards/\nFAM2\nBoard\n0\n", 1, {{0, "", false}},
       {}, "boards/FAM2 in config.qwk is a board of packet FAM, so the messages of packet FAM2 were not imported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = place(c.config, c.id, c.conferences);
    // Compares only the leading conferences the case lists, so a case must not list more than it
    // creates.
    for (size_t i = 0; i < c.first.size(); i++) EXPECT_EQ(result.placed[i], c.first[i]);
    EXPECT_EQ(result.newBoards, c.newBoards);
    // An empty text is found in every string, so the cases without a problem need an exact
    // comparison.
    if (*c.problem == '\0') {
      EXPECT_EQ(result.problem, "");
    } else {
      EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
    }
  }
  // The 51st conference is the first of the further board.
  EXPECT_EQ(place("", "FAM", 51).placed[50], (Placed{50, "boards/FAM.2\\C0050.MSG", false}));
}

}  // namespace
