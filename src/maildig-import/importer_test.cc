// Tests of whole imports: packets of every layout into a scratch MAILDIG directory, read back with the
// program's own configuration reader.
#include "importer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/dospath.h"
#include "config/config.h"
#include "configedit.h"
#include "keystore.h"
#include "packet/arj.h"
#include "packet/messages.h"
#include "packet/packet.h"
#include "qwk/headerfields.h"
#include "testsupport/importruns.h"

namespace {

// Joins the records in the order given. A conference file is expected to equal this string byte
// for byte, so the order of the messages in the list is part of what a test checks.
std::string records(const std::vector<TestMessage>& messages) {
  std::string out;
  for (const TestMessage& m : messages) out += packetRecord(m);
  return out;
}

// The text is built from the subject and ends in 0xE3, which ends a line in QWK text. Two messages
// with the same number but different subjects thus differ in header and text, which the tests of
// duplicates use.
TestMessage message(uint16_t conference, int32_t number, const std::string& subject = "Subject") {
  return {.conference = conference, .number = number, .subject = subject, .text = subject + " text\xE3"};
}

using Conferences = std::vector<std::pair<int, std::string>>;

// The line of a report that names a file.
std::string reportLine(const std::string& report, const std::string& file) {
  // The slash before the name and the blank after it pick out the line with the counts. A note
  // such as "boards/KEYS/C0000.MSG: the keys of its" has a colon after the name and is passed
  // over.
  const size_t at = report.find("/" + file + " ");
  if (at == std::string::npos) return {};
  // With no line feed before the match rfind gives npos, and npos + 1 wraps to 0, so the first
  // line of a report needs no case of its own.
  const size_t begin = report.rfind('\n', at) + 1;
  // If the last line has no line feed, find gives npos and the length becomes larger than what is
  // left; substr then stops at the end of the report.
  return report.substr(begin, report.find('\n', at) - begin);
}

// Imports the sample packets one after another into a single base and compares each conference
// file with records cut out of the packet by the loop below, then the whole list of boards. The
// expected boards stand in the order of the imports, so the order of the cases matters.
TEST(ImporterTest, TheSamplePacketsGoOnTheListsByteForByte) {
  const std::string samples = QWK_SAMPLES;
  const struct {
    const char* file;
    const char* directory;
    ProgramBoard board;
  } cases[] = {
      {"DEMO1.QWK", "boards/DEMO1", {"boards/", "DEMO1", "Demo_BBS", {{"C0000.MSG", "Main_Board"}}}},
      {"ANSI_DEMO.QWK", "boards/ANSIDEMO", {"boards/", "ANSIDEMO", "ANSI_Demo_BBS", {{"C0000.MSG", "Main_Board"}}}},
      {"MULTICNF.QWK",
       "boards/MULTICNF",
       {"boards/", "MULTICNF", "MultiConf_Demo_BBS", {{"C0000.MSG", "Main_Board"}, {"C0001.MSG", "General_Discussion"}}}},
  };
  // The names of absent samples are gathered first, so that one message lists them all before the
  // test stops.
  std::string missing;
  for (const auto& c : cases) {
    if (!fileExists(samples + "/" + c.file)) missing += (missing.empty() ? "" : ", ") + std::string(c.file);
  }
  if (!missing.empty()) {
    const std::string why = "the sample packets " + missing + " are not in " + samples +
                            " (tests/data/qwk-samples in the tree; cmake -DMAILDIG_QWK_SAMPLES=DIR names another folder)";
    // Both FAIL and GTEST_SKIP return from the test. The environment variable turns a skip into a
    // failure, for runs in which the samples have to be there.
    if (getenv("MAILDIG_REQUIRE_SAMPLES") != nullptr) FAIL() << why;
    GTEST_SKIP() << why;
  }
  // One directory serves the three packets, so the later imports also have to leave the boards of
  // the earlier ones in place.
  TestDirectory scratch("maildig");
  std::vector<ProgramBoard> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string packet = samples + "/" + c.file;
    const ImportResult result = importHere(packet);
    EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
    EXPECT_EQ(result.problems, "");
    // Each file holds the records of its conference from MESSAGES.DAT, banner left out, in order.
    const std::string messages = readMember(packet, Member::MESSAGES);
    // The index in the expected list doubles as the conference number. That holds because the
    // samples' conferences are numbered from 0 without gaps; a sample with conferences 0 and 5
    // would need the number taken from the file name.
    for (size_t conference = 0; conference < c.board.conferences.size(); conference++) {
      std::string wanted;
      // Starting at BLOCK_SIZE steps over the banner block, and the condition makes sure that a
      // whole header block is there before it is read.
      for (size_t at = BLOCK_SIZE; at + BLOCK_SIZE <= messages.size();) {
        const uint8_t* header = reinterpret_cast<const uint8_t*>(messages.data() + at);
        // The block count includes the header block, so a header that says 3 covers 384 bytes: 128
        // of header and 256 of text. The same length moves the loop to the next header.
        const size_t length = paddedBlockCount(header) * BLOCK_SIZE;
        if (headerConference(header) == conference) wanted += messages.substr(at, length);
        at += length;
      }
      // Without this check a conference with no records in the sample would ask for an empty file
      // and show nothing about the import.
      EXPECT_FALSE(wanted.empty());
      EXPECT_EQ(readFile(std::string(c.directory) + "/" + c.board.conferences[conference].first), wanted);
    }
    expected.push_back(c.board);
  }
  EXPECT_EQ(loadByProgram("."), expected);
  // The report gives the conference's name as the packet has it, with its blank, while config.qwk
  // holds General_Discussion. The packet is already in the base here, so the line has to appear
  // even when there is nothing new to add.
  EXPECT_NE(importHere(samples + "/MULTICNF.QWK").report.find("General Discussion"), std::string::npos);
}

// The same packet is imported in three forms: a ZIP, a ZIP with lower-case names inside a folder,
// and a plain directory with names in mixed case. The first form is checked in detail and the
// other two have to leave the same files.
TEST(ImporterTest, AnArchiveAndADirectoryImportAlikeWhateverTheCaseOfTheNames) {
  const std::vector<TestMessage> messages = {message(1, 1), message(2, 2), message(1, 3)};
  const PacketMembers packet = testPacket("ALIKE", {{1, "Main"}, {2, "Chat room"}}, messages);
  PacketMembers lower;
  for (const auto& [name, bytes] : packet) {
    std::string l = name;
    for (char& c : l) c = static_cast<char>(tolower(c));
    lower.emplace_back("alike/" + l, bytes);  // zipped together with its folder
  }
  PacketMembers mixed = packet;
  // Renaming by index relies on testPacket putting the control file first and the messages second.
  mixed[0].first = "Control.Dat";
  mixed[1].first = "messages.DAT";

  // Filled by form 0 and compared with by the later forms, so the ZIP has to come first in the
  // loop.
  Snapshot first;
  for (int form = 0; form < 3; form++) {
    SCOPED_TRACE(form);
    TestDirectory scratch("maildig");
    const std::string path = scratch.beside("alike.qwk");
    if (form == 0) writePacketZip(path, packet);
    if (form == 1) writePacketZip(path, lower);
    if (form == 2) writePacketDirectory(path, mixed);
    const ImportResult result = importHere(path);
    // An ASSERT, because a failed import would leave files.at below without the names it looks up,
    // and it would throw.
    ASSERT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
    const Snapshot files = baseFiles(snapshot("."));
    if (form == 0) {
      first = files;
      // Messages 1 and 3 of the packet belong to conference 1 and message 2 to conference 2: the
      // import splits the packet by conference and keeps the packet's order within each file.
      EXPECT_EQ(files.at("boards/ALIKE/C0001.MSG"), records({messages[0], messages[2]}));
      EXPECT_EQ(files.at("boards/ALIKE/C0002.MSG"), records({messages[1]}));
      // The file names come from the conference numbers, not from positions in the list: the first
      // conference is number 1 and gets C0001.MSG.
      EXPECT_EQ(loadByProgram("."), (std::vector<ProgramBoard>{{"boards/", "ALIKE", "Test_Board_of_ALIKE",
                                                                {{"C0001.MSG", "Main"}, {"C0002.MSG", "Chat_room"}}}}));
    } else {
      EXPECT_EQ(files, first);
    }
  }
}

// Both control files are imported from a packet called fromfile.qwk. The first has an ID, NAMES,
// which decides the directory; the second has none after the comma, so the directory comes from
// the file's name.
TEST(ImporterTest, NamesAndTheIdComeFromEveryControlLayout) {
  // 60 characters against a board name field of 40, so the expected name is exactly 40 of them.
  // The conference name in the same case is cut to 19: "A conference name longer than 19" becomes
  // A_conference_name_l.
  const std::string longName(60, 'B');
  const struct {
    const char* name;
    std::string control;
    std::string directory;
    ProgramBoard board;
  } cases[] = {
      {"names only, long names cut",
       controlDat(longName, "names", {{0, "A conference name longer than 19"}, {1, "Second"}}, ListLayout::NAMES_ONLY),
       "boards/NAMES",
       {"boards/", "NAMES", std::string(40, 'B'), {{"C0000.MSG", "A_conference_name_l"}, {"C0001.MSG", "Second"}}}},
      {"numbered from 1, cut to 12, no packet ID",
       "MAX BBS\r\n\r\n555\r\nSysop\r\n0 , \r\nx\r\nU\r\n\r\n0\r\n3\r\n1\r\n1\r\nMUFFIN_MAIN \r\n0\r\nMUFFIN_NETMA\r\n"
       "WELCOME\r\nNEWS\r\nGOODBYE\r\n0\r\n",
       "boards/FROMFILE",
       {"boards/", "FROMFILE", "MAX_BBS", {{"C0001.MSG", "MUFFIN_MAIN"}, {"C0000.MSG", "MUFFIN_NETMA"}}}},
  };
  // In the second control file the number before the conferences is 1, the count less one, so two
  // follow, numbered 1 and 0. The blank after MUFFIN_MAIN is dropped and does not become an
  // underscore.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDirectory scratch("maildig");
    const std::string path = scratch.beside("fromfile.qwk");
    // The messages come in the order 0, 1, while the second control file lists 1 before 0. The
    // expected board shows that the order on the lists follows CONTROL.DAT and not the messages.
    writePacketZip(path, {{"CONTROL.DAT", c.control}, {"MESSAGES.DAT", messagesDat({message(0, 1), message(1, 2)})}});
    EXPECT_EQ(importHere(path).outcome, ImportOutcome::IMPORTED);
    EXPECT_EQ(loadByProgram("."), std::vector<ProgramBoard>{c.board});
    for (const auto& conference : c.board.conferences) {
      EXPECT_TRUE(fileExists(c.directory + "/" + conference.first));
    }
  }
}

// Numbers the conferences from 0 to n - 1, with the number in the name, so that a test can work
// out both the file and the description of a conference from one counter.
Conferences manyConferences(int n) {
  Conferences list;
  for (int i = 0; i < n; i++) list.emplace_back(i, "Conference " + std::to_string(i));
  return list;
}

// Conference i holds the single message number i + 1. A record that lands in a neighbour's file
// therefore differs in conference and in number.
std::vector<TestMessage> onePerConference(int n) {
  std::vector<TestMessage> messages;
  for (int i = 0; i < n; i++) messages.push_back(message(static_cast<uint16_t>(i), i + 1));
  return messages;
}

// A board takes 50 conferences, so 120 of them need three boards. The test follows each conference
// to its board, its description and its file, and then imports the packet again to see that
// nothing moves.
TEST(ImporterTest, ConferencesBeyondFiftySpillOverToFurtherBoardsOfThePacket) {
  TestDirectory scratch("maildig");
  const std::string path = scratch.beside("big.qwk");
  // Conference 200 is listed but holds no message: it takes no place.
  Conferences list = manyConferences(120);
  // Were places given to listed conferences without messages, the third board would hold 21
  // conferences and not 20.
  list.emplace_back(200, "Empty");
  writePacketZip(path, testPacket("BIG", list, onePerConference(120)));
  const ImportResult result = importHere(path);
  EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
  const std::vector<ProgramBoard> boards = loadByProgram(".");
  ASSERT_EQ(boards.size(), 3u);
  const size_t sizes[] = {50, 50, 20};
  // The first board has the bare packet ID as its directory; the further ones add a dot and their
  // number, starting at 2.
  const char* directories[] = {"BIG", "BIG.2", "BIG.3"};
  // Runs on across the boards: 0 to 49 in the first, 50 to 99 in the second, 100 to 119 in the
  // third. This is what shows that the conferences are laid out in order and without gaps.
  int next = 0;
  for (int b = 0; b < 3; b++) {
    EXPECT_EQ(boards[b].boardDirectory, directories[b]);
    ASSERT_EQ(boards[b].conferences.size(), sizes[b]);
    for (const auto& [file, description] : boards[b].conferences) {
      char name[16];
      // Four digits make a nine-character name, such as C0107.MSG, which fits the buffer with its
      // NUL.
      snprintf(name, sizeof name, "C%04d.MSG", next);
      EXPECT_EQ(file, name);
      EXPECT_EQ(description, "Conference_" + std::to_string(next));
      EXPECT_EQ(readFile("boards/" + std::string(directories[b]) + "/" + file), packetRecord(message(next, next + 1)));
      next++;
    }
  }
  // Importing again finds every conference where it was put.
  EXPECT_EQ(importHere(path).outcome, ImportOutcome::IMPORTED);
  EXPECT_EQ(loadByProgram("."), boards);
}

// Packet PKT with 51 conferences needs a second board, and a packet of its own is called PKT2. The
// dot in PKT.2 keeps the two directories apart; without it both packets would put conference 50 in
// the same file.
TEST(ImporterTest, APacketWhoseIdEndsInADigitKeepsToItsOwnBoards) {
  TestDirectory scratch("maildig");
  const std::string big = scratch.beside("pkt.qwk"), other = scratch.beside("pkt2.qwk");
  writePacketZip(big, testPacket("PKT", manyConferences(51), onePerConference(51)));
  writePacketZip(other, testPacket("PKT2", {{50, "Theirs"}}, {message(50, 7, "theirs")}));
  // The large packet goes first, so that its further board is already there when the packet with
  // the similar ID has to find its own.
  for (const std::string& packet : {big, other}) {
    const ImportResult result = importHere(packet);
    EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
  }
  EXPECT_EQ(readFile("boards/PKT.2/C0050.MSG"), packetRecord(message(50, 51)));
  EXPECT_EQ(readFile("boards/PKT2/C0050.MSG"), packetRecord(message(50, 7, "theirs")));
  const std::vector<ProgramBoard> boards = loadByProgram(".");
  ASSERT_EQ(boards.size(), 3u);
  // Conference 50 is the 51st, the first that the full first board has no room for.
  EXPECT_EQ(boards[1], (ProgramBoard{"boards/", "PKT.2", "Test_Board_of_PKT", {{"C0050.MSG", "Conference_50"}}}));
  EXPECT_EQ(boards[2], (ProgramBoard{"boards/", "PKT2", "Test_Board_of_PKT2", {{"C0050.MSG", "Theirs"}}}));
}

// A base as earlier versions wrote it, the further board of packet PKT named PKT2.
TEST(ImporterTest, FurtherBoardsOfEarlierVersionsKeepTheirPacketsConferences) {
  // The first board is filled with 50 conferences on purpose: a new conference of packet PKT then
  // has to go to the further board.
  std::string first = "boards/\r\nPKT\r\nTest_Board_of_PKT\r\n50\r\n";
  // Builds the two last digits separately to keep the leading zero: c = 7 gives C0007.MSG and c =
  // 37 gives C0037.MSG.
  for (int c = 0; c < 50; c++) first += "C00" + std::to_string(c / 10) + std::to_string(c % 10) + ".MSG\r\nConf\r\n";
  const std::string mine = packetRecord(message(50, 1, "mine")), theirs = packetRecord(message(50, 2, "theirs"));
  const struct {
    const char* name;
    // This name decides whose board it is. Test_Board_of_PKT is also the name of the first board,
    // which marks PKT2 as a further board of packet PKT; Other_BBS does not match it, and the
    // directory then belongs to the packet with the ID PKT2.
    std::string secondName;  // the board name of boards/PKT2
    const char* packet;      // imported into that base
    ImportOutcome outcome;
    std::string c0050;       // boards/PKT2/C0050.MSG then
    std::string problem;
  } cases[] = {
      {"the further board takes its packet's next messages", "Test_Board_of_PKT", "PKT", ImportOutcome::IMPORTED,
       mine + packetRecord(message(50, 3)), ""},
      {"and refuses another packet's", "Test_Board_of_PKT", "PKT2", ImportOutcome::NOTHING, mine,
       "boards/PKT2 in config.qwk is a board of packet PKT, so the messages of packet PKT2 were not imported; rename "
       "that board to PKT.2, in config.qwk and on the disk, and import the packet again"},
      {"a board by another name is packet PKT2's", "Other_BBS", "PKT2", ImportOutcome::IMPORTED,
       theirs + packetRecord(message(50, 3)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDirectory scratch("maildig");
    // Both boards are written by hand, 50 conferences in the first and one in the second.
    // Conference 50 is thus already on the lists and 51 is not, so the packet below tries an
    // existing file and a new one.
    writeTestFile("config.qwk", "2\r\n" + first + "boards/\r\nPKT2\r\n" + c.secondName + "\r\n1\r\nC0050.MSG\r\nConf\r\n");
    // The existing record belongs to whichever packet owns the board in this case, so that the
    // expected contents start with the owner's message.
    writeTestFile("boards/PKT2/C0050.MSG", c.secondName == "Other_BBS" ? theirs : mine);
    const std::string path = scratch.beside("next.qwk");
    writePacketZip(path, testPacket(c.packet, {{50, "Conf"}, {51, "Conf"}}, {message(50, 3), message(51, 4)}));
    // Taken after the base has been written and before the import, for the case in which the
    // import has to leave it alone.
    const Snapshot before = baseFiles(snapshot("."));
    const ImportResult result = importHere(path);
    EXPECT_EQ(result.outcome, c.outcome) << result.problems;
    EXPECT_EQ(readFile("boards/PKT2/C0050.MSG"), c.c0050);
    if (!c.problem.empty()) {
      // Compared as a whole and not searched for a part: the refusal is to be this one line, even
      // though the packet has messages in two conferences.
      EXPECT_EQ(result.problems, "maildig-import: " + path + ": " + c.problem + "\n");
      EXPECT_EQ(baseFiles(snapshot(".")), before);
      continue;
    }
    // Conference 51 is new: it goes where there is room in the packet's boards.
    const std::vector<ProgramBoard> boards = loadByProgram(".");
    ASSERT_EQ(boards.size(), 2u);
    // Conference 51 comes last because a new conference is added behind those the board already
    // lists.
    EXPECT_EQ(boards[1].conferences.back().first, "C0051.MSG");
    EXPECT_EQ(readFile("boards/PKT2/C0051.MSG"), packetRecord(message(51, 4)));
  }
}

// Ten boards are the most that config.qwk ends up with here. Eight are taken, so a packet of 120
// conferences gets two boards, 100 conferences go in, and the last 20 are reported.
TEST(ImporterTest, WhatDoesNotFitIsReportedAndTheRestImported) {
  TestDirectory scratch("maildig");
  // Eight boards of the user's: room for two boards of 50 conferences.
  std::string config = "8\r\n";
  // The user's boards are empty but still take up a place each; the packet's conferences are not
  // put into them.
  for (int i = 0; i < 8; i++) config += "D:\\B\\\r\nB" + std::to_string(i) + "\r\nName\r\n0\r\n";
  writeTestFile("config.qwk", config);
  const std::string path = scratch.beside("big.qwk");
  writePacketZip(path, testPacket("BIG", manyConferences(120), onePerConference(120)));
  const ImportResult result = importHere(path);
  EXPECT_EQ(result.outcome, ImportOutcome::PARTLY);
  EXPECT_NE(result.problems.find(path), std::string::npos) << result.problems;
  // The conferences left out are named by number, starting with the first that found no place.
  // With one message in each of 100 to 119, their messages number 20.
  EXPECT_NE(result.problems.find("100, 101"), std::string::npos) << result.problems;
  EXPECT_NE(result.problems.find("their 20 messages were not imported"), std::string::npos) << result.problems;
  const std::vector<ProgramBoard> boards = loadByProgram(".");
  ASSERT_EQ(boards.size(), 10u);
  EXPECT_EQ(boards[8].conferences.size(), 50u);
  EXPECT_EQ(boards[9].conferences.size(), 50u);
  EXPECT_EQ(boards[9].conferences.back().first, "C0099.MSG");
  // A conference that is not on the lists must not leave a file behind either.
  EXPECT_FALSE(fileExists("boards/BIG.2/C0100.MSG"));
  // The count grows from "8" to "10", one byte longer, so the first size + 1 bytes of the new file
  // have to be "10" followed by the old file without its first byte.
  EXPECT_EQ(readFile("config.qwk").substr(0, config.size() + 1), "10" + config.substr(1));
}

// Follows a base through two packets of the same board and then through both again. Messages
// already in a conference file are skipped one by one, and the user's own board at the head of
// config.qwk has to come through unchanged.
TEST(ImporterTest, TheNextPacketAddsOnlyNewMessagesAndTheSamePacketNothing) {
  TestDirectory scratch("maildig");
  // The file has bare line feeds, and the lines the import adds are expected to end in the same
  // way.
  const std::string users = "1\nD:\\MINE\\\nMINE\nMy_own\n1\nMAIN.MSG\nMain\n";
  writeTestFile("config.qwk", users);
  const std::string first = scratch.beside("first.qwk"), second = scratch.beside("second.qwk");
  const Conferences list = {{0, "Main"}, {1, "News"}};
  writePacketZip(first, testPacket("NEXT", list, {message(0, 1, "one"), message(0, 2, "two")}));
  // The next packet repeats message 2, and holds message 2 again as a new one with another subject.
  writePacketZip(second, testPacket("NEXT", list,
                                    {message(0, 2, "two"), message(1, 1, "news"), message(0, 3, "three"),
                                     message(0, 2, "two again")}));
  ASSERT_EQ(importHere(first).outcome, ImportOutcome::IMPORTED);
  // Kept for the comparison further down, because the second import changes the file again.
  const std::string afterFirst = readFile("config.qwk");
  const ImportResult result = importHere(second);
  EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
  // The new records follow the old ones in the order of the packet. Message 2 appears twice
  // because a number alone does not make a message known: the other subject makes it a different
  // one.
  EXPECT_EQ(readFile("boards/NEXT/C0000.MSG"), records({message(0, 1, "one"), message(0, 2, "two"),
                                                         message(0, 3, "three"), message(0, 2, "two again")}));
  EXPECT_EQ(readFile("boards/NEXT/C0001.MSG"), records({message(1, 1, "news")}));
  // The second packet has three messages for conference 0. "two" is already there, "three" and
  // "two again" are new: 2 added, 1 already present.
  EXPECT_NE(reportLine(result.report, "C0000.MSG").find("2 added, 1 already present"), std::string::npos)
      << result.report;
  EXPECT_NE(reportLine(result.report, "C0001.MSG").find("1 added, 0 already present"), std::string::npos)
      << result.report;
  EXPECT_EQ(loadByProgram("."),
            (std::vector<ProgramBoard>{{"D:\\MINE\\", "MINE", "My_own", {{"MAIN.MSG", "Main"}}},
                                       {"boards/", "NEXT", "Test_Board_of_NEXT", {{"C0000.MSG", "Main"}, {"C0001.MSG", "News"}}}}));
  // The user's board is kept byte for byte, and so is the packet's board but for its count.
  EXPECT_EQ(afterFirst, "2" + users.substr(1) + "boards/\nNEXT\nTest_Board_of_NEXT\n1\nC0000.MSG\nMain\n");
  EXPECT_EQ(readFile("config.qwk"),
            "2" + users.substr(1) + "boards/\nNEXT\nTest_Board_of_NEXT\n2\nC0000.MSG\nMain\nC0001.MSG\nNews\n");

  const Snapshot before = baseFiles(snapshot("."));
  // The older packet is imported after the newer one, which shows that what is present is judged
  // by the file's messages and not by the latest packet.
  for (const std::string& packet : {first, second}) {
    const ImportResult again = importHere(packet);
    EXPECT_EQ(again.outcome, ImportOutcome::IMPORTED);
    // The blank before the 0 keeps a count such as "10 added" from matching.
    EXPECT_NE(reportLine(again.report, "C0000.MSG").find(" 0 added"), std::string::npos) << again.report;
  }
  EXPECT_EQ(baseFiles(snapshot(".")), before);
}

// Appending to an existing conference file must keep the same file, not put a new one in its
// place.
TEST(ImporterTest, NewRecordsAreAppendedInPlace) {
  TestDirectory scratch("maildig");
  const std::string first = scratch.beside("first.qwk"), second = scratch.beside("second.qwk");
  writePacketZip(first, testPacket("PLACE", {{0, "Main"}}, {message(0, 1)}));
  writePacketZip(second, testPacket("PLACE", {{0, "Main"}}, {message(0, 2)}));
  ASSERT_EQ(importHere(first).outcome, ImportOutcome::IMPORTED);
  struct stat before, after;
  ASSERT_EQ(stat("boards/PLACE/C0000.MSG", &before), 0);
  ASSERT_EQ(importHere(second).outcome, ImportOutcome::IMPORTED);
  ASSERT_EQ(stat("boards/PLACE/C0000.MSG", &after), 0);
  // The inode number stays the same while a file is written to, and would differ if a new file had
  // been renamed over the old one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readFile("boards/PLACE/C0000.MSG"), records({message(0, 1), message(0, 2)}));
}

// The store's keys are never trusted over the file: whatever became of the store or the file since the
// last import, the next one finds every message present, says where it read the keys again, and
// the import after it reads nothing again.
TEST(ImporterTest, KeysTheStoreDoesNotVouchForAreReadFromTheFile) {
  const struct {
    const char* name;
    // Run between the two imports with the base as the current directory, so the paths in it are
    // relative.
    std::function<void()> arrange;
    const char* note;
  } cases[] = {
      {"the store deleted", [] { std::filesystem::remove(STORE_NAME); }, "(the store had none of them)"},
      {"the store overwritten", [] { writeTestFile(STORE_NAME, std::string(4096, 'x')); },
       "maildig-import.db: it was damaged"},
      {"the store of another layout",
       [] {
         std::filesystem::remove(STORE_NAME);
         sqlite3* db = nullptr;
         // ASSERT_EQ returns from the enclosing function, here the lambda, which it can do because
         // the lambda returns nothing.
         ASSERT_EQ(sqlite3_open(STORE_NAME, &db), SQLITE_OK);
         // Makes a valid database whose version number and table are not the import's own, so that
         // it is the layout that is refused and not a damaged file.
         EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7; CREATE TABLE t(x);", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
       },
       "it was of another layout (version 7)"},
      {"the file changed by another program",
       [] {
         const std::string path = "boards/KEYS/C0000.MSG";
         // The added record is also message 3 of the second packet. If the import relied on the
         // keys from the first import, it would add that message a second time.
         writeTestFile(path, readFile(path) + packetRecord(message(0, 3)));
       },
       "(it changed since the last import)"},
      {"the file restored from a copy", [] {
         const std::string path = "boards/KEYS/C0000.MSG", bytes = readFile(path);
         // The bytes and the length end up the same as before; it is a new file under the old
         // name. The contents alone could not show the change.
         std::filesystem::remove(path);
         writeTestFile(path, bytes);
       },
       "(it changed since the last import)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDirectory scratch("maildig");
    const std::string first = scratch.beside("first.qwk"), second = scratch.beside("second.qwk");
    writePacketZip(first, testPacket("KEYS", {{0, "Main"}}, {message(0, 1), message(0, 2)}));
    writePacketZip(second, testPacket("KEYS", {{0, "Main"}}, {message(0, 1), message(0, 3), message(0, 4)}));
    ASSERT_EQ(importHere(first).outcome, ImportOutcome::IMPORTED);
    c.arrange();
    // Read after the arrangement, since one case adds a record to the file and the expected
    // contents build on that.
    const std::string before = readFile("boards/KEYS/C0000.MSG");
    const ImportResult result = importHere(second);
    EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
    EXPECT_NE(result.report.find(c.note), std::string::npos) << result.report;
    EXPECT_NE(result.report.find("boards/KEYS/C0000.MSG: the keys of its"), std::string::npos) << result.report;
    std::string added = records({message(0, 4)});
    // Usually messages 3 and 4 are new. Where the other program has already written 3, just 4 is
    // added.
    if (before.find(packetRecord(message(0, 3))) == std::string::npos) added = records({message(0, 3)}) + added;
    EXPECT_EQ(readFile("boards/KEYS/C0000.MSG"), before + added);
    // The import before this one has saved the keys again, so this one has to manage without the
    // note about reading them.
    const ImportResult again = importHere(second);
    EXPECT_EQ(again.outcome, ImportOutcome::IMPORTED) << again.problems;
    EXPECT_EQ(again.report.find("the keys of its"), std::string::npos) << again.report;
    // The file now holds messages 1 to 4, but the counts are of the packet's messages: 1, 3 and 4,
    // hence 3 already present.
    EXPECT_NE(reportLine(again.report, "C0000.MSG").find("0 added, 3 already present"), std::string::npos)
        << again.report;
  }
}

// Runs through packets that are damaged in different places. Whole messages of listed conferences
// are imported, and a packet without such messages leaves config.qwk byte for byte as it was.
TEST(ImporterTest, ADamagedPacketIsNamedWithItsProblemAndWhatIsSafeIsImported) {
  const std::string good = messagesDat({message(0, 1), message(1, 2)});
  // 128 bytes of banner and a first record of 256 put the second record at byte 384. Of that one
  // just 200 bytes are kept: its header is whole, its text is not.
  const std::string cut = messagesDat({message(0, 1), message(1, 2, std::string(300, 'x'))}).substr(0, 128 + 256 + 200);
  const std::string control = controlDat("Board", "HURT", {{0, "Main"}, {1, "Other"}});
  // A ZIP whose headers give CONTROL.DAT 11 bytes more than its data holds.
  std::string wrongSize;
  {
    TestDirectory scratch("maildig");
    const std::string path = scratch.beside("wrong.qwk");
    writePacketZip(path, {{"CONTROL.DAT", control}, {"MESSAGES.DAT", good}});
    wrongSize = readFile(path);
    // The signature of the first entry in the ZIP's central directory. CONTROL.DAT was written
    // first, so this entry and the local header at byte 0 are both its own.
    const size_t central = wrongSize.find("PK\x01\x02");
    ASSERT_TRUE(wrongSize.starts_with("PK\x03\x04") && central != std::string::npos);
    // The uncompressed size is at byte 22 of a local header and at byte 24 of a central directory
    // entry. Both are changed so that they still agree with each other. Just the low byte of the
    // little-endian number is raised, without a carry, which works while that byte is below 245.
    for (size_t size : {size_t{22}, central + 24}) wrongSize[size] = static_cast<char>(wrongSize[size] + 11);
  }
  const struct {
    const char* name;
    PacketMembers members;
    std::string raw;  // with no members, the bytes of the packet file
    ImportOutcome outcome;
    // A part of the expected report; the line feed at the end of some of them checks that nothing
    // follows the reason.
    const char* problem;
    std::vector<std::string> files;  // conference files imported
  } cases[] = {
      {"no CONTROL.DAT", {{"MESSAGES.DAT", good}}, "", ImportOutcome::NOTHING, "no CONTROL.DAT in the archive", {}},
      {"no MESSAGES.DAT", {{"CONTROL.DAT", control}}, "", ImportOutcome::NOTHING, "no MESSAGES.DAT in the archive", {}},
      {"a record that runs past the end", {{"CONTROL.DAT", control}, {"MESSAGES.DAT", cut}}, "", ImportOutcome::PARTLY,
       "MESSAGES.DAT: the record at byte 384 runs past the end of the file", {"C0000.MSG"}},
      {"a conference not in the list",
       {{"CONTROL.DAT", control}, {"MESSAGES.DAT", messagesDat({message(0, 1), message(7, 2), message(7, 3)})}},
       "", ImportOutcome::PARTLY, "2 messages of conference 7, which CONTROL.DAT does not list, were not imported",
       {"C0000.MSG"}},
      {"no messages of a listed conference", {{"CONTROL.DAT", control}, {"MESSAGES.DAT", messagesDat({message(9, 1)})}},
       "", ImportOutcome::NOTHING, "1 message of conference 9", {}},
      {"no number of conferences", {{"CONTROL.DAT", "Board\r\n"}, {"MESSAGES.DAT", good}}, "", ImportOutcome::NOTHING,
       "CONTROL.DAT has no number of conferences", {}},
      {"not an archive", {}, "plain text\r\n", ImportOutcome::NOTHING, "not an archive that can be read", {}},
      {"a damaged archive", {}, "PK\x03\x04 and then nothing", ImportOutcome::NOTHING, "the archive is damaged", {}},
      // libarchive gives no reason for these.
      {"a bare 7-Zip signature", {}, std::string("7z\xBC\xAF\x27\x1C", 6), ImportOutcome::NOTHING,
       "the archive is damaged: a header is cut short or damaged\n", {}},
      {"a bare RAR signature", {}, std::string("Rar!\x1A\x07\x00", 7), ImportOutcome::NOTHING,
       "the archive is damaged: a header is cut short or damaged\n", {}},
      {"a bare cpio signature", {}, "070707", ImportOutcome::NOTHING,
       "the archive is damaged: a header is cut short or damaged\n", {}},
      // libarchive's reason ends in a line feed.
      {"a member shorter than its size", {}, wrongSize, ImportOutcome::NOTHING,
       "CONTROL.DAT: cannot be read from the archive: ZIP uncompressed data is wrong size", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDirectory scratch("maildig");
    // A list with no boards, written beforehand, makes it possible to tell an untouched file from
    // one that was rewritten.
    writeTestFile("config.qwk", "0\r\n");
    const std::string path = scratch.beside("hurt.qwk");
    // The case is either a set of members to be zipped or, when there are none, the bytes of the
    // file itself.
    if (c.members.empty()) {
      writeTestFile(path, c.raw);
    } else {
      writePacketZip(path, c.members);
    }
    const ImportResult result = importHere(path);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_NE(result.problems.find("maildig-import: " + path + ": "), std::string::npos) << result.problems;
    EXPECT_NE(result.problems.find(c.problem), std::string::npos) << result.problems;
    // A reason from libarchive that brings its own line feed would leave an empty line here if it
    // were passed on as it is.
    EXPECT_EQ(result.problems.find("\n\n"), std::string::npos) << "a problem on more than one line";
    std::vector<std::string> files;
    for (const auto& [name, bytes] : snapshot(".")) {
      // "boards/HURT/" has 12 characters, so what remains is the bare file name. A temporary file
      // left in the directory would turn up in the list as well.
      if (name.starts_with("boards/HURT/")) files.push_back(name.substr(12));
    }
    EXPECT_EQ(files, c.files);
    if (c.files.empty()) {
      EXPECT_EQ(readFile("config.qwk"), "0\r\n");
    } else {
      EXPECT_EQ(loadByProgram(".").at(0).conferences.size(), c.files.size());
    }
  }
  TestDirectory scratch("maildig");
  // A packet that does not exist has to end in an outcome and not in a new, empty config.qwk.
  EXPECT_EQ(importHere(scratch.beside("missing.qwk")).outcome, ImportOutcome::NOTHING);
  EXPECT_FALSE(fileExists("config.qwk"));
}

// One conference file cannot be written. The other conference still has to be imported, and
// config.qwk must not name the file that is missing.
TEST(ImporterTest, AFileThatCannotBeWrittenIsLeftAsItWasAndOffTheLists) {
  TestDirectory scratch("maildig");
  const std::string path = scratch.beside("stuck.qwk");
  writePacketZip(path, testPacket("STUCK", {{0, "Main"}, {1, "Other"}}, {message(0, 1), message(1, 2)}));
  // A directory where a new file is written before it takes its place.
  writeTestFile("boards/STUCK/C0000.MSG.tmp/in-the-way", "");
  const ImportResult result = importHere(path);
  EXPECT_EQ(result.outcome, ImportOutcome::PARTLY);
  EXPECT_NE(result.problems.find("the messages of conference 0 were not imported"), std::string::npos)
      << result.problems;
  EXPECT_FALSE(fileExists("boards/STUCK/C0000.MSG"));
  // The lists take up a conference after its file has been written; conference 1 therefore stands
  // alone on the board.
  EXPECT_EQ(loadByProgram(".").at(0).conferences,
            (std::vector<std::pair<std::string, std::string>>{{"C0001.MSG", "Other"}}));
}

// What the program reads of a conference: config.qwk through its loader, the file through its own
// message path and lookup of DOS names; nothing when it opens no file.
std::optional<std::string> readByProgram(int16_t board, int16_t conference) {
  // The loader and the path builder work on global tables. Clearing them first keeps the boards of
  // an earlier call from being taken for boards of the present config.qwk.
  memset(boardTable, 0, sizeof boardTable);
  boardCount = 0;
  loadConfig();
  // Indices outside the loaded tables give no result, so a board that the lists do not have reads
  // like a file that cannot be opened.
  if (board >= boardCount || conference >= boardTable[board].conferenceCount) return std::nullopt;
  // buildMessagePath takes no arguments: the board and conference have to be selected first, and
  // it leaves its result in messagePath.
  selectedBoard = board;
  selectedConference = conference;
  buildMessagePath();
  const int fd = openDosPath(messagePath);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char piece[4096];
  // Reads until the end of the file or an error; n is above zero inside the loop, so the cast to
  // size_t keeps its value.
  for (ssize_t n; (n = read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// DOS names ignore case and a Linux file system usually does not, so two entries can answer to one
// name. The import has to settle on the same entry as the program's own lookup, or new messages
// would go where no reader finds them.
TEST(ImporterTest, MessagesGoWhereTheProgramReadsThemWhateverBearsTheirNames) {
  namespace fs = std::filesystem;
  const auto listInLowerCase = [] {
    std::string config = readFile("config.qwk");
    // Replaces the first mention, which is in board LINKED because that packet was imported first.
    // The entry of the same name in board OTHER stays in capitals. Both names have 9 characters,
    // and the rest of the list does not move.
    config.replace(config.find("C0001.MSG"), 9, "c0001.msg");
    writeTestFile("config.qwk", config);
  };
  // Each case changes the base that the first packets made, before the next packet of the first board.
  const struct {
    const char* name;
    std::function<void()> arrange;
    ImportOutcome outcome;
    const char* problem;              // a part of what is reported; "" when nothing is
    std::optional<std::string> read;  // what the program then reads of the conference
  } cases[] = {
      {"boards is a dangling link, BOARDS the folder",
       [] {
         // The real folder gets the name in capitals, and the name that the import would write
         // itself leads nowhere.
         fs::rename("boards", "BOARDS");
         fs::create_symlink("nowhere", "boards");
       },
       ImportOutcome::IMPORTED, "", records({message(1, 1), message(1, 2)})},
      {"config.qwk is a dangling link, CONFIG.QWK the list",
       [] {
         fs::rename("config.qwk", "CONFIG.QWK");
         fs::create_symlink("nowhere", "config.qwk");
       },
       ImportOutcome::IMPORTED, "", records({message(1, 1), message(1, 2)})},
      {"the list names c0001.msg, and C0001.MSG beside it is a dangling link",
       [&] {
         listInLowerCase();
         fs::rename("boards/LINKED/C0001.MSG", "boards/LINKED/c0001.msg");
         fs::create_symlink("nowhere", "boards/LINKED/C0001.MSG");
       },
       ImportOutcome::IMPORTED, "", records({message(1, 1), message(1, 2)})},
      {"the list names c0001.msg, a folder, and C0001.MSG beside it is the file",
       [&] {
         listInLowerCase();
         // The listed name is now a folder, while C0001.MSG, a regular file with the first
         // message, is still beside it. The import must refuse and not fall back on that file,
         // since the program does not read it.
         fs::create_directory("boards/LINKED/c0001.msg");
       },
       ImportOutcome::NOTHING, "boards/LINKED/c0001.msg: not a regular file", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDirectory scratch("maildig");
    const std::string first = scratch.beside("first.qwk"), next = scratch.beside("next.qwk");
    const std::string other = scratch.beside("other.qwk");
    writePacketZip(first, testPacket("LINKED", {{1, "Main"}}, {message(1, 1)}));
    writePacketZip(next, testPacket("LINKED", {{1, "Main"}}, {message(1, 2)}));
    writePacketZip(other, testPacket("OTHER", {{1, "Main"}}, {message(1, 3)}));
    ASSERT_EQ(importHere(first).outcome, ImportOutcome::IMPORTED);
    // A second packet with the same conference number gives a neighbouring board, which shows
    // whether a disturbance in the first one spreads.
    ASSERT_EQ(importHere(other).outcome, ImportOutcome::IMPORTED);
    c.arrange();
    // Loaded after the arrangement, which may have changed the names on the lists; the import is
    // to leave this state as it is.
    const std::vector<ProgramBoard> boards = loadByProgram(".");
    ASSERT_EQ(boards.size(), 2u);

    const ImportResult result = importHere(next);
    EXPECT_EQ(result.outcome, c.outcome) << result.problems;
    if (*c.problem == '\0') {
      EXPECT_EQ(result.problems, "");
    } else {
      EXPECT_NE(result.problems.find(c.problem), std::string::npos) << result.problems;
    }
    // No second board and no second entry: the conference has to be found under the names that the
    // lists already have.
    EXPECT_EQ(loadByProgram("."), boards);
    EXPECT_EQ(readByProgram(0, 0), c.read);
    // The new message is in the file that the program reads, or in none.
    size_t holding = 0;
    // Each comparison adds 0 or 1, so this counts the files that hold the new record. Two would
    // mean a stray copy beside the one that is read.
    for (const auto& [name, bytes] : snapshot(".")) holding += bytes.find(packetRecord(message(1, 2))) != std::string::npos;
    EXPECT_EQ(holding, c.read ? 1u : 0u);
    EXPECT_EQ(readByProgram(1, 0), records({message(1, 3)}));
  }
}

// The file has one whole record of 256 bytes and then 13 bytes that are neither a record nor
// padding. New records behind them would be out of step with the blocks, so the import refuses the
// file and names the byte where the trouble starts.
TEST(ImporterTest, ADamagedConferenceFileIsLeftAsItIs) {
  TestDirectory scratch("maildig");
  const std::string path = scratch.beside("kept.qwk");
  writePacketZip(path, testPacket("KEPT", {{0, "Main"}}, {message(0, 1)}));
  const std::string damaged = packetRecord(message(0, 9)) + "half a record";
  writeTestFile("boards/KEPT/C0000.MSG", damaged);
  const ImportResult result = importHere(path);
  EXPECT_EQ(result.outcome, ImportOutcome::NOTHING);
  EXPECT_NE(result.problems.find("boards/KEPT/C0000.MSG holds no whole record at byte 256"), std::string::npos)
      << result.problems;
  EXPECT_EQ(readFile("boards/KEPT/C0000.MSG"), damaged);
}

// Leftover blanks, NULs or an 0x1A behind the last record are padding, unlike the text in the test
// above. They may stay as long as nothing is added, but a new record has to begin on a block
// boundary.
TEST(ImporterTest, APaddingTailShorterThanABlockGivesWayToTheNewRecords) {
  const std::string old = packetRecord(message(0, 9));
  // The last tail is 129 bytes long: a whole block of blanks and one byte more, so both rules
  // apply to it.
  for (const std::string& tail : {std::string(" "), std::string(3, '\0'), std::string("\x1A"), std::string(127, ' '),
                                 std::string(BLOCK_SIZE, ' ') + "\x1A"}) {
    SCOPED_TRACE(tail.size());
    TestDirectory scratch("maildig");
    // A packet of a message the file holds leaves it as it is, tail and all.
    const std::string known = scratch.beside("known.qwk"), fresh = scratch.beside("fresh.qwk");
    writePacketZip(known, testPacket("TAIL", {{0, "Main"}}, {message(0, 9)}));
    writePacketZip(fresh, testPacket("TAIL", {{0, "Main"}}, {message(0, 9), message(0, 1)}));
    writeTestFile("boards/TAIL/C0000.MSG", old + tail);
    ASSERT_EQ(importHere(known).outcome, ImportOutcome::IMPORTED);
    // With nothing to append there is no reason to touch the file, and so the odd length remains.
    EXPECT_EQ(readFile("boards/TAIL/C0000.MSG"), old + tail);

    const ImportResult result = importHere(fresh);
    EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
    EXPECT_NE(reportLine(result.report, "C0000.MSG").find("1 added, 1 already present"), std::string::npos);
    // Whole blocks of padding stay; the part of a block goes.
    EXPECT_EQ(readFile("boards/TAIL/C0000.MSG"),
              old + tail.substr(0, tail.size() / BLOCK_SIZE * BLOCK_SIZE) + packetRecord(message(0, 1)));
    const ImportResult again = importHere(fresh);
    EXPECT_EQ(again.outcome, ImportOutcome::IMPORTED) << again.problems;
    // For the longest tail a block of blanks now lies between the two records. Both still have to
    // be found, so the reader must step over such a block.
    EXPECT_NE(reportLine(again.report, "C0000.MSG").find("0 added, 2 already present"), std::string::npos);
  }
}

// IDs become directory names: capitals, blanks as underscores, dots and slashes dropped, at most 8
// characters. If nothing is left, as with "../..", the packet's file or folder name is used, and
// PACKET if that is empty too.
TEST(ImporterTest, PacketIdsAndTextsBecomeSafeTokens) {
  const struct {
    const char* id;
    const char* path;
    const char* directory;
  } ids[] = {
      {"mybbs", "/x/p.qwk", "MYBBS"},     {"My BBS", "/x/p.qwk", "MY_BBS"},  {"ABCDEFGHIJK", "/x/p.qwk", "ABCDEFGH"},
      {"../..", "/x/p.qwk", "P"},         {"", "/x/Demo.Qwk", "DEMO"},       {"", "/x/unpacked/", "UNPACKED"},
      {"", "/x/.qwk", "PACKET"},          {"a/b\\c", "/x/p.qwk", "ABC"},
  };
  for (const auto& c : ids) EXPECT_EQ(packetDirectory(c.id, c.path), c.directory) << c.id << " " << c.path;
  // Control bytes and DEL turn into underscores one for one, while bytes from 0x80 up, the
  // accented letters of code page 437, stay. In the third text the literal is split after \x1A,
  // because the "e" that follows would otherwise be read as a hex digit.
  const struct {
    std::string text;
    size_t width;
    std::string token;
  } tokens[] = {
      {"Main Board", 19, "Main_Board"},
      {"A name much longer than its field", 19, "A_name_much_longer_"},
      {"tab\there\x1A" "eof\x7F", 40, "tab_here_eof_"},
      {"\x84nne \xE1", 19, "\x84nne_\xE1"},
  };
  for (const auto& c : tokens) EXPECT_EQ(configToken(c.text, c.width), c.token) << c.text;
}


// A record as the import writes a UTF-8 message: code page 437 fields and text, padded with blanks.
std::string convertedRecord(TestMessage m) {
  std::string record = packetRecord(m);
  // packetRecord fills the last block with NULs, and these are turned into blanks from the end
  // back to the last byte of text. Stopping at BLOCK_SIZE leaves the header block alone.
  for (size_t i = record.size(); i > BLOCK_SIZE && record[i - 1] == '\0'; i--) record[i - 1] = ' ';
  return record;
}

// Four messages cover the ways to tell the encoding: marked as UTF-8, not valid UTF-8, recognised
// by the text, and marked as not UTF-8. The first and third are converted, the others have to stay
// as they are.
TEST(ImporterTest, Utf8MessagesAreStoredInCodePage437AndTheOthersByteForByte) {
  TestDirectory scratch("maildig");
  // The closing "e" is a literal of its own, since \xA9e or \x82e would be read as one hex escape.
  const std::string creme = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", cremeCp437 = "Cr\x8Ame br\x96l\x82" "e";
  const std::vector<TestMessage> messages = {
      {.number = 1, .subject = creme, .text = creme + "\nsecond line\n", .from = "REN\xC3\x89"},  // marked
      {.number = 2, .subject = cremeCp437, .text = cremeCp437 + "\xE3"},                      // code page 437
      {.number = 3, .text = "unmarked " + creme + "\n"},                                     // UTF-8 by its text
      {.number = 4, .text = "kept " + creme + "\n"},                                         // marked as not UTF-8
  };
  // HEADERS.DAT names the headers by their offset in MESSAGES.DAT: 0x80, 0x180, 0x280 and 0x380.
  const std::string headers = "[80]\r\nUtf8 = true\r\n[380]\r\nUtf8: false\r\n";
  const std::string path = scratch.beside("utf8.qwk");
  writePacketZip(path, {{"CONTROL.DAT", controlDat("UTF-8 BBS", "UTF", {{0, "Main"}})},
                        {"MESSAGES.DAT", messagesDat(messages)},
                        {"HEADERS.DAT", headers}});
  // Checks the arithmetic behind the section names: a banner of 0x80 bytes and three records of
  // 0x100 bytes put the fourth at 0x380. If a text grew by a block, the marks would name the wrong
  // offsets.
  ASSERT_EQ(readMember(path, Member::MESSAGES).find(packetRecord(messages[3])), 0x380u);
  const ImportResult result = importHere(path);
  ASSERT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
  // The converted texts have 0xE3 at the ends of lines where the UTF-8 texts have line feeds.
  // Message 4 is valid UTF-8 as well, but its mark outweighs that and its bytes are kept.
  const std::string expected =
      convertedRecord({.number = 1, .subject = cremeCp437, .text = cremeCp437 + "\xE3second line\xE3", .from = "REN\x90"}) +
      packetRecord(messages[1]) + convertedRecord({.number = 3, .text = "unmarked " + cremeCp437 + "\xE3"}) +
      packetRecord(messages[3]);
  EXPECT_EQ(readFile("boards/UTF/C0000.MSG"), expected);
  // The converted messages are known again by their converted headers.
  EXPECT_NE(importHere(path).report.find("0 added, 4 already present"), std::string::npos);
  EXPECT_EQ(readFile("boards/UTF/C0000.MSG"), expected);
}

// A plain ZIP sets the reference, and the same members in other containers and compressions have
// to leave the same files.
TEST(ImporterTest, CompressedTarArjAndOtherArchivesImportAlike) {
  const std::vector<TestMessage> messages = {message(1, 1), message(2, 2, std::string(300, 's')), message(1, 3)};
  const PacketMembers members = testPacket("ALIKE", {{1, "Main"}, {2, "Chat"}}, messages);
  Snapshot first;
  {
    TestDirectory scratch("maildig");
    writePacketZip(scratch.beside("p.qwk"), members);
    ASSERT_EQ(importHere(scratch.beside("p.qwk")).outcome, ImportOutcome::IMPORTED);
    first = baseFiles(snapshot("."));
  }
  PacketMembers inFolder;
  for (const auto& [name, bytes] : members) inFolder.emplace_back("alike/" + name, bytes);
  // A later member of the same name is passed over.
  inFolder.emplace_back("later/MESSAGES.DAT", messagesDat({message(1, 99)}));
  const struct {
    const char* format;
    const char* filter;
    // Whether the archive's headers state the sizes of the members. The default covers the formats
    // below that leave it out.
    bool sizes = true;
  } kinds[] = {
      {"ustar", "gzip"}, {"ustar", "xz"}, {"ustar", "bzip2"}, {"pax", "zstd"}, {"cpio", "lzma"},
      // A ZIP read as a stream, whose headers give no sizes: they are counted before the records are read.
      {"zip", "gzip", false}, {"arj", ""},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::string(k.format) + " " + k.filter);
    TestDirectory scratch("maildig");
    const std::string path = scratch.beside("p.qwk");
    if (std::string(k.format) == "arj") {
      // Gives false when arj is not installed; this kind is then passed over with a line of output
      // and the test does not fail.
      if (!writePacketArj(path, inFolder)) {
        std::cout << "no arj installed: the ARJ packet is not tried\n";
        continue;
      }
      // The members are unpacked into a private directory there, and it is removed again.
      const std::string tmp = scratch.beside("tmp");
      mkdir(tmp.c_str(), 0700);
      // Set after the packet has been written and unset right after the import, so that it applies
      // to the import's own unpacking and no later step sees a directory that is gone.
      setenv("TMPDIR", tmp.c_str(), 1);
      const ImportResult result = importHere(path);
      unsetenv("TMPDIR");
      EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
      EXPECT_TRUE(snapshot(tmp).empty());
      // rmdir succeeds for an empty directory alone, so even an empty folder left behind by the
      // unpacking would show here.
      EXPECT_EQ(rmdir(tmp.c_str()), 0);
    } else {
      writePacketArchive(path, inFolder, k.format, k.filter, k.sizes);
      const ImportResult result = importHere(path);
      EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
    }
    EXPECT_EQ(baseFiles(snapshot(".")), first);
  }
}

// Runs an import with a PATH that leads to an empty directory, so arj cannot be found whether or
// not the machine has it.
TEST(ImporterTest, AnArjPacketWithoutArjNamesTheFormatAndThePackage) {
  TestDirectory scratch("maildig");
  const std::string path = scratch.beside("p.qwk"), empty = scratch.beside("bin");
  writeTestFile(path, "\x60\xEA and an ARJ archive's header");
  mkdir(empty.c_str(), 0755);
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv
  // changes the variable.
  const std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", empty.c_str(), 1);
  const ImportResult result = importHere(path);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(result.outcome, ImportOutcome::NOTHING);
  EXPECT_EQ(result.problems, "maildig-import: " + path +
                                 ": an ARJ archive, and arj, the program that unpacks it, is not installed (Debian "
                                 "package arj)\n");
  // PATH is restored by now, so this looks for the machine's real arj. Without it there is nothing
  // left to try.
  if (findArj().empty()) return;
  // With arj, a file that is not a whole ARJ archive is refused with arj's reason.
  const ImportResult broken = importHere(path);
  EXPECT_EQ(broken.outcome, ImportOutcome::NOTHING);
  EXPECT_NE(broken.problems.find("arj could not unpack the ARJ archive (exit status"), std::string::npos)
      << broken.problems;
}

// Some headers have NULs where blanks belong. The import reads the digits between them and stores
// the numbers in a form that the program's own reader understands.
TEST(ImporterTest, NumbersPaddedWithNulsAreReadAsTheirDigits) {
  TestDirectory scratch("maildig");
  std::string padded = packetRecord(message(0, 401));
  // The length is given because the string would otherwise end at its first NUL.
  padded.replace(HEADER_NUMBER.offset, HEADER_NUMBER.width, std::string("401\0\0\0\0", 7));
  // The second NUL is written with three octal digits: after a shorter escape the digit 2 would be
  // taken into it. The field holds two NULs, the 2 and three NULs.
  padded.replace(HEADER_BLOCK_COUNT.offset, HEADER_BLOCK_COUNT.width, std::string("\0\0002\0\0\0", 6));
  const std::string path = scratch.beside("nul.qwk");
  writePacketZip(path, {{"CONTROL.DAT", controlDat("Board", "NUL", {{0, "Main"}})},
                        {"MESSAGES.DAT", messagesDat({}) + padded + packetRecord(message(0, 402))}});
  const ImportResult result = importHere(path);
  EXPECT_EQ(result.outcome, ImportOutcome::IMPORTED) << result.problems;
  std::string stored = padded;
  stored.replace(HEADER_NUMBER.offset, HEADER_NUMBER.width, "401    ");
  // The two NULs before the digit become blanks, while the three behind it stay as they were. In
  // the message number above, the NULs after 401 become blanks.
  stored.replace(HEADER_BLOCK_COUNT.offset, HEADER_BLOCK_COUNT.width, std::string("  2\0\0\0", 6));
  EXPECT_EQ(readFile("boards/NUL/C0000.MSG"), stored + packetRecord(message(0, 402)));
  // The program reads the block count as written now.
  EXPECT_EQ(readBlockCount(reinterpret_cast<const uint8_t*>(stored.data())), 2);
}

// Conferences 20 to 26 hold 1 to 7 messages, 28 in total. The report is one line for the packet,
// with five conferences named and the other two counted.
TEST(ImporterTest, MessagesOfConferencesNotListedAreSummarisedInOneLine) {
  TestDirectory scratch("maildig");
  std::vector<TestMessage> messages = {message(0, 1)};
  for (int i = 0; i < 7; i++) {
    // 100 * i + j gives every message a number of its own, so none of the 28 can be dropped as a
    // repetition.
    for (int j = 0; j <= i; j++) messages.push_back(message(static_cast<uint16_t>(20 + i), 100 * i + j));
  }
  const std::string path = scratch.beside("many.qwk");
  writePacketZip(path, testPacket("MANY", {{0, "Main"}}, messages));
  const ImportResult result = importHere(path);
  EXPECT_EQ(result.outcome, ImportOutcome::PARTLY);
  EXPECT_EQ(result.problems, "maildig-import: " + path +
                                 ": 28 messages of 7 conferences that CONTROL.DAT does not list (20, 21, 22, 23, 24 "
                                 "and 2 more) were not imported\n");
}

// Both messages belong to a conference that is not listed. The directory was empty before, and it
// must still be: no config.qwk, no folder with files and no key store.
TEST(ImporterTest, APacketWithNothingToPlaceWritesNothing) {
  TestDirectory scratch("maildig");
  const std::string path = scratch.beside("unlisted.qwk");
  writePacketZip(path, testPacket("NONE", {{0, "Main"}}, {message(7, 1), message(7, 2)}));
  EXPECT_EQ(importHere(path).outcome, ImportOutcome::NOTHING);
  EXPECT_TRUE(snapshot(".").empty());
}

}  // namespace
