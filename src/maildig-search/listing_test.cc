// The printed messages and their highlights, and the choice of conferences by name.
#include "listing.h"

#include <gtest/gtest.h>

#include <string>

#include "conferences.h"
#include "qwk/qwkmessage.h"

namespace {

// Builds a record, prints it and returns what follows the first blank line, so that the cases
// state only the text. Line ends inside header fields are printed as glyphs and cannot end the
// header early.
std::string printed(const std::string& text, const char* expression, bool colour, bool caseless = false,
                    bool kludges = false) {
  std::string record;
  appendMessage(record, {.date = "02-21-94", .time = "14:02", .to = "All", .from = "Sue", .subject = "Hi"}, text);
  record.push_back('\0');
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  // One object serves all calls, so each case relies on prepareExpression replacing what the case
  // before left in it.
  static Expression e;
  prepareExpression(expression, &e, TermRules{caseless});
  std::string out;
  // The null conference leaves out the Board and Conference lines, and the links may be null
  // because appendPrinted does not read them.
  appendPrinted(out, {nullptr, "conf", 0, bytes, bytes + BLOCK_SIZE, nullptr}, colour ? &e : nullptr, kludges);
  return out.substr(out.find("\n\n") + 2);
}

TEST(Printed, HeaderLinesThenTheTextAsGlyphs) {
  std::string record;
  appendMessage(record, {.date = "02-21-94", .time = "14:02", .to = "All", .from = "Sue\x1b", .subject = "Caf\x82"},
                "one\xE3\xE3three \x1b[2J\x07\xE3");
  record.push_back('\0');
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  const ConferenceDescription conference{.boardName = "RetroNet_BBS", .name = "General_chat"};
  std::string out;
  appendPrinted(out, {&conference, "G", 0, bytes, bytes + BLOCK_SIZE, nullptr}, nullptr, false);
  EXPECT_EQ(out, "Board: RetroNet_BBS\nConference: General_chat\nDate: 02-21-94 14:02\nFrom: Sue\xE2\x86\x90\nTo: All\n"
                 "Subject: Caf\xC3\xA9\n\none\n\nthree \xE2\x86\x90[2J\xE2\x80\xA2\n");
}

TEST(Printed, TermsAreFramedInColourLineByLine) {
  // Must stay equal to the colour constants of listing.cc, which are not visible here.
  const char* on = "\x1b[1;31m";
  const char* off = "\x1b[m";
  const struct {
    // Some literals are split after \xE3 because a hex escape takes every hex digit that follows:
    // "\xE3cat" would draw the c and a into the escape.
    const char* text;
    const char* expression;
    bool caseless;
    std::string expected;
  } cases[] = {
      {"a cat, a dog\xE3", "cat|dog", false, std::string("a ") + on + "cat" + off + ", a " + on + "dog" + off + "\n"},
      // Overlapping occurrences make one run; a term over a line end is closed before it.
      {"aaaa\xE3", "aaa", false, std::string(on) + "aaaa" + off + "\n"},
      {"big\xE3" "cat\xE3", "g\xE3" "c", false, std::string("bi") + on + "g" + off + "\n" + on + "c" + off + "at\n"},
      // The negated last term is absent from a match by its nature; a negation before an operator counts
      // for nothing, so that term is highlighted.
      {"cat dog\xE3", "cat&!dog", false, std::string(on) + "cat" + off + " dog\n"},
      {"cat dog\xE3", "!cat&dog", false, std::string(on) + "cat" + off + " " + on + "dog" + off + "\n"},
      {"Cat CAT cat\xE3", "cat", false, std::string("Cat CAT ") + on + "cat" + off + "\n"},
      {"Cat CAT \x80\x87\xE3", "cat|\x87", true,
       std::string(on) + "Cat" + off + " " + on + "CAT" + off + " " + on + "\xC3\x87\xC3\xA7" + off + "\n"},
      {"nothing here\xE3", "", false, "nothing here\n"},
  };
  // In the case without letter case, 0x87 (ç) also finds 0x80 (Ç). The two matches touch, so they
  // share one pair of colour codes.
  for (const auto& c : cases) {
    EXPECT_EQ(printed(c.text, c.expression, true, c.caseless), c.expected) << c.expression;
    // Without a highlight expression the same text must hold no escape byte at all.
    EXPECT_EQ(printed(c.text, c.expression, false).find('\x1b'), std::string::npos) << c.expression;
  }
}

TEST(Printed, KludgeTearAndOriginLinesLeftOutUnlessAskedFor) {
  // The search saw them: a term of the kludges is highlighted where they are shown.
  const std::string text = "@MSGID: 1:2/3 a\xE3Hi\xE3--- \xE3 * Origin: x\xE3\x01PATH: 2/3\xE3";
  EXPECT_EQ(printed(text, "2/3", false), "Hi\n");
  // The marks count from the start of the text, not of the line: "2/3" is at bytes 10 to 12 in the
  // first line and 44 to 46 in the last, after 37 bytes of earlier lines and the 7 of "\x01PATH:
  // ".
  EXPECT_EQ(printed(text, "2/3", true, false, true), "@MSGID: 1:\x1b[1;31m2/3\x1b[m a\nHi\n--- \n * Origin: x\n"
                                                     "\xE2\x98\xBAPATH: \x1b[1;31m2/3\x1b[m\n");
}

TEST(Base, ConferencesChosenByTheNamesThePickListsShow) {
  // The board table is global, so the test fills it by hand in place of loading config.qwk and
  // sets the count back to 0 at its end.
  boardCount = 2;
  // A path is joined from the first two strings and the conference's file, as in
  // BOARDS\RETRONET\GENERAL.MSG. Both the directory name and the description can select a board,
  // in any letter case.
  boardTable[0] = BoardEntry{"BOARDS\\", "RETRONET", "RetroNet_BBS", 2, {}};
  boardTable[0].conferences[0] = {"GENERAL.MSG", "General_chat"};
  boardTable[0].conferences[1] = {"FORSALE.MSG", "For_sale"};
  boardTable[1] = BoardEntry{"BOARDS\\", "STARPORT", "Starport_Online", 2, {}};
  boardTable[1].conferences[0] = {"GENERAL.MSG", "Lobby"};
  boardTable[1].conferences[1] = {"SCIFI.MSG", "Science_fiction"};
  const struct {
    std::vector<std::string> boards, conferences;
    std::vector<std::string> paths;
    const char* unmatched;
  } cases[] = {
      {{}, {}, {"BOARDS\\RETRONET\\GENERAL.MSG", "BOARDS\\RETRONET\\FORSALE.MSG", "BOARDS\\STARPORT\\GENERAL.MSG",
                "BOARDS\\STARPORT\\SCIFI.MSG"}, ""},
      {{"starport"}, {}, {"BOARDS\\STARPORT\\GENERAL.MSG", "BOARDS\\STARPORT\\SCIFI.MSG"}, ""},
      {{"retronet_bbs", "STARPORT_online"}, {"general.msg"}, {"BOARDS\\RETRONET\\GENERAL.MSG", "BOARDS\\STARPORT\\GENERAL.MSG"}, ""},
      {{}, {"science_FICTION", "for_sale"}, {"BOARDS\\RETRONET\\FORSALE.MSG", "BOARDS\\STARPORT\\SCIFI.MSG"}, ""},
      {{"RetroNet", "RETRONET"}, {"lobby", "General_chat"}, {}, "--conference lobby: no such conference on the boards chosen"},
      {{"Starport", "Fidonet"}, {}, {}, "--board Fidonet: no such board in config.qwk"},
      {{}, {"Caf\x82"}, {}, "--conference Caf\xC3\xA9: no such conference on the boards of config.qwk"},
  };
  // The paths come in table order, not in the order asked for: "science_FICTION" before "for_sale"
  // still gives FORSALE.MSG first. Every name must match something: "lobby" exists only on the
  // other board, so that choice fails although General_chat is found.
  for (const auto& c : cases) {
    std::vector<Conference> chosen;
    std::string unmatched;
    const bool fine = chooseConferences(c.boards, c.conferences, &chosen, &unmatched);
    EXPECT_EQ(fine, *c.unmatched == '\0') << unmatched;
    EXPECT_EQ(unmatched, c.unmatched);
    // After a failure only the message is checked; what chosen then holds is left open.
    if (!fine) continue;
    std::vector<std::string> paths;
    for (const Conference& conference : chosen) paths.push_back(conference.path);
    EXPECT_EQ(paths, c.paths);
  }
  boardCount = 0;
}

TEST(Base, CompletionOffersEachNameOnce) {
  // A packet of more than 50 conferences makes a second board of the same name; a description may stand on
  // two boards, or be empty.
  boardCount = 3;
  // The first two entries share a description but not a directory name, so "my_bbs" selects both
  // while "MYBBS.2" selects the second alone.
  boardTable[0] = BoardEntry{"BOARDS\\", "MYBBS", "My_BBS", 2, {}};
  boardTable[0].conferences[0] = {"GENERAL.MSG", "Main\xFF" "Board"};
  // An empty description gives no name to offer, so C2.MSG is missing from every expected list.
  boardTable[0].conferences[1] = {"C2.MSG", ""};
  boardTable[1] = BoardEntry{"BOARDS\\", "MYBBS.2", "My_BBS", 1, {}};
  boardTable[1].conferences[0] = {"C51.MSG", "Caf\x82"};
  boardTable[2] = BoardEntry{"BOARDS\\", "OTHER", "Other_BBS", 1, {}};
  boardTable[2].conferences[0] = {"GENERAL.MSG", "Main\xFF" "Board"};
  EXPECT_EQ(boardNames(), (std::vector<std::string>{"My_BBS", "Other_BBS"}));
  const struct {
    std::vector<std::string> boards;
    std::vector<std::string> names;
    const char* unmatched;
  } cases[] = {
      {{}, {"Main\xFF" "Board", "Caf\x82"}, ""},
      {{"my_bbs"}, {"Main\xFF" "Board", "Caf\x82"}, ""},
      {{"MYBBS.2"}, {"Caf\x82"}, ""},
      {{"OTHER", "MYBBS.2"}, {"Caf\x82", "Main\xFF" "Board"}, ""},
      {{"Other", "Fidonet"}, {}, "--board Fidonet: no such board in config.qwk"},
  };
  // Names keep the order of their first appearance in the table: asking for OTHER before MYBBS.2
  // still puts the name from MYBBS.2 first.
  for (const auto& c : cases) {
    std::vector<std::string> names;
    std::string unmatched;
    EXPECT_EQ(conferenceNames(c.boards, &names, &unmatched), *c.unmatched == '\0') << unmatched;
    EXPECT_EQ(unmatched, c.unmatched);
    // Checked after a failure too: the unknown Fidonet must leave the list empty although "Other"
    // matched a board.
    EXPECT_EQ(names, c.names);
  }
  // Later tests in the same process would otherwise see these boards.
  boardCount = 0;
}

}  // namespace
