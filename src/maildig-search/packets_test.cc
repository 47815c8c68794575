// Tests of maildig-search on packets where they lie, through the binaries as a user runs them: the same
// messages as after maildig-import, in every format the import reads; files that are no packet, damaged
// packets and folders of both; the order of the results with -j; the choice by --board and --conference;
// and arj's private directories gone after a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/testsupport/processes.h"
#include "base/testsupport/testdirectory.h"
#include "base/testsupport/testfiles.h"
#include "packet/testsupport/testpackets.h"
#include "qwk/layout.h"

namespace {

struct Ran {
  int status;  // the exit status, or -1 when a signal ended it
  std::string out;
  std::string err;
};

// Runs a binary in `directory` to its end.
Ran run(const TestDirectory& scratch, const std::string& directory, const std::string& binary,
        const std::vector<std::string>& args) {
  std::vector<std::string> words{binary};
  words.insert(words.end(), args.begin(), args.end());
  const std::string out = scratch.beside("stdout"), err = scratch.beside("stderr");
  const pid_t pid = spawnIn(directory, words, out, err);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

Ran search(const TestDirectory& scratch, const std::vector<std::string>& args) {
  return run(scratch, scratch.path(), MAILDIG_SEARCH_BIN, args);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of an output without the board and conference (or the packet's file and the conference),
// which name the same place in other words: the first two columns of a list or count line, the lines
// that name them in a printed message.
std::vector<std::string> withoutPlaces(const std::string& text, bool sorted) {
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(text)) {
    if (line.starts_with("Packet: ") || line.starts_with("Board: ") || line.starts_with("Conference: ")) continue;
    size_t tab = line.find('\t');
    if (tab != std::string::npos && !line.starts_with("total\t")) tab = line.find('\t', tab + 1);
    lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
  }
  if (sorted) std::sort(lines.begin(), lines.end());
  return lines;
}

// JSON objects without their board, conference and file; an mbox without the conference's names.
std::string withoutNames(std::string text) {
  for (const char* name : {"\"board\":", "\"conference\":", "\"file\":"}) {
    for (size_t at; (at = text.find(name)) != std::string::npos;) {
      size_t end = text.find("\",\"", at + strlen(name));
      text.erase(at, end + 2 - at);
    }
  }
  std::string kept;
  for (const std::string& line : linesOf(text)) {
    if (!line.starts_with("X-Maildig-Conference:")) kept += line + "\n";
  }
  return kept;
}

// The records of MESSAGES.DAT start after its banner, one after the other: the offset of each, for
// HEADERS.DAT's sections.
std::string offsetOf(const std::vector<TestMessage>& messages, size_t index) {
  size_t at = BLOCK_SIZE;
  for (size_t i = 0; i < index; i++) at += packetRecord(messages[i]).size();
  char hex[32];
  snprintf(hex, sizeof hex, "%zx", at);
  return hex;
}

// A packet of three conferences whose messages are interleaved, with replies by their kludges and by
// their numbers, UTF-8 messages marked in HEADERS.DAT and told by their text, a message of a conference
// that CONTROL.DAT does not list, and blocks that hold no record.
PacketMembers mixedPacket(const std::string& id) {
  const std::string creme = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e";
  const std::vector<TestMessage> messages = {
      {.conference = 1, .number = 1, .subject = "lighthouse", .text = "\x01MSGID: 1:2/3 0001\xE3the lighthouse keeper\xE3"},
      {.conference = 2, .number = 2, .subject = creme, .text = creme + " at the lighthouse\nsecond line\n",
       .from = "REN\xC3\x89"},
      {.conference = 1, .number = 3, .subject = "Re: lighthouse",
       .text = "\x01REPLY: 1:2/3 0001\xE3" "a reply about the lighthouse\xE3"},
      {.conference = 9, .number = 4, .text = "the lighthouse of a conference nobody lists\xE3"},
      {.conference = 2, .number = 5, .text = "unmarked " + creme + " lighthouse\n"},
      {.conference = 1, .number = 6, .subject = "Re: Re: lighthouse", .text = "by number\xE3", .reference = 3},
      {.conference = 2, .number = 7, .subject = "fog", .text = "no light here\xE3"},
  };
  const std::string headers = "[" + offsetOf(messages, 1) + "]\r\nUtf8 = true\r\n";
  std::string dat = messagesDat(messages);
  dat += std::string(BLOCK_SIZE, 'x');  // no record
  return {{"CONTROL.DAT", controlDat("Mixed Board of " + id, id, {{1, "Harbour"}, {2, "Caf\x82"}, {5, "Empty"}})},
          {"MESSAGES.DAT", dat},
          {"HEADERS.DAT", headers}};
}

// A ZIP archive whose local and central headers give the member `name` the size `size`.
std::string withMemberSize(std::string zip, const std::string& name, uint32_t size) {
  const struct {
    const char* signature;
    size_t sizeAt, nameAt;
  } headers[] = {{"PK\x03\x04", 22, 30}, {"PK\x01\x02", 24, 46}};
  for (const auto& h : headers) {
    for (size_t at = zip.find(h.signature); at != std::string::npos; at = zip.find(h.signature, at + 4)) {
      if (zip.compare(at + h.nameAt, name.size(), name) != 0) continue;
      for (int i = 0; i < 4; i++) zip[at + h.sizeAt + i] = static_cast<char>(size >> (8 * i));
    }
  }
  return zip;
}

using Queries = std::vector<std::vector<std::string>>;

// The results of the queries, each of which finds something, on the packet where it lies and in a base
// it was imported into.
void expectSameAsImported(const TestDirectory& scratch, const std::string& packet, const Queries& queries) {
  const std::string base = scratch.beside("base");
  mkdir(base.c_str(), 0755);
  const Ran imported = run(scratch, base, MAILDIG_IMPORT_BIN, {packet});
  ASSERT_LE(imported.status, 1) << imported.err;
  for (const std::vector<std::string>& query : queries) {
    SCOPED_TRACE(query[0] + " " + query.back());
    std::vector<std::string> inPlace = query;
    inPlace.insert(inPlace.end() - 1, packet);
    const Ran there = search(scratch, inPlace), after = run(scratch, base, MAILDIG_SEARCH_BIN, query);
    EXPECT_EQ(there.status, after.status) << there.err;
    EXPECT_EQ(there.err, "");
    ASSERT_FALSE(there.out.empty());
    if (query[0] == "--json" || query[0] == "--mbox") {
      EXPECT_EQ(withoutNames(there.out), withoutNames(after.out));
    } else {
      // Lines come in the order of MESSAGES.DAT in place, conference by conference after the import.
      const bool listed = std::find(query.begin(), query.end(), "-c") == query.end();
      EXPECT_EQ(withoutPlaces(there.out, listed), withoutPlaces(after.out, listed));
    }
  }
  const Ran removed = run(scratch, scratch.path(), "rm", {"-r", base});
  ASSERT_EQ(removed.status, 0);
}

TEST(PacketSearch, EveryFormatGivesTheMessagesThatItsImportGives) {
  const PacketMembers members = mixedPacket("MIXED");
  const struct {
    const char* format;
    const char* filter;
    bool sizes = true;
  } kinds[] = {
      {"zip", "none"}, {"zip", "gzip", false}, {"ustar", "gzip"}, {"ustar", "xz"}, {"ustar", "bzip2"},
      {"pax", "zstd"}, {"cpio", "lzma"},       {"7zip", "none"},  {"arj", ""},     {"directory", ""},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::string(k.format) + " " + k.filter);
    TestDirectory scratch("work");
    const std::string packet = scratch.beside("p.qwk");
    if (std::string(k.format) == "arj") {
      if (!writePacketArj(packet, members)) {
        std::cout << "no arj installed: the ARJ packet is not tried\n";
        continue;
      }
    } else if (std::string(k.format) == "directory") {
      writePacketDirectory(packet, members);
    } else {
      writePacketArchive(packet, members, k.format, k.filter, k.sizes);
    }
    expectSameAsImported(scratch, packet,
                         {{"-c", "lighthouse"}, {"lighthouse"}, {"-i", "CR\xC3\x88ME"}, {"--json", "-p", "--kludges", ""},
                          {"--json", "--thread", "keeper"}, {"--mbox", "-w", "reply"}, {"--from=ren", "-c", ""}});
  }
}

TEST(PacketSearch, TheSamplePacketsGiveTheMessagesThatTheirImportGives) {
  const std::string samples = QWK_SAMPLES;
  struct stat status;
  if (stat((samples + "/DEMO1.QWK").c_str(), &status) != 0) {
    if (getenv("MAILDIG_REQUIRE_SAMPLES") != nullptr) FAIL() << "no sample packets in " << samples;
    GTEST_SKIP() << "no sample packets in " << samples;
  }
  for (const char* name : {"DEMO1.QWK", "MULTICNF.QWK", "ANSI_DEMO.QWK"}) {
    SCOPED_TRACE(name);
    TestDirectory scratch("work");
    expectSameAsImported(scratch, samples + "/" + name,
                         {{"-c", ""}, {""}, {"-p", "--kludges", ""}, {"--json", "-p", ""}, {"--json", "--thread", ""},
                          {"--mbox", ""}});
  }
}

TEST(PacketSearch, APacketIsNeverReadAsRecords) {
  TestDirectory scratch("work");
  writePacketZip("whole.qwk", mixedPacket("WHOLE"));
  const std::string zip = readFile("whole.qwk");
  writeTestFile("cut.qwk", zip.substr(0, zip.size() / 2));
  writePacketZip("nomessages.zip", {{"CONTROL.DAT", controlDat("B", "B", {{1, "Harbour"}})}, {"README", "hi"}});
  writePacketZip("nothing.zip", {{"README", "hi"}});
  writeTestFile("records.msg", testFile({"a lighthouse\xE3"}));
  writePacketArchive("notes.gz", {{"notes", "a lighthouse, compressed\n"}}, "raw", "gzip");
  const struct {
    const char* file;
    int status;
    const char* out;
    const char* err;  // after "maildig-search: FILE: "
  } cases[] = {
      {"whole.qwk", 0, "whole.qwk\tHarbour\t2\nwhole.qwk\tCaf\xC3\xA9\t2\ntotal\t4\n", ""},
      {"cut.qwk", 2, "total\t0\n", "MESSAGES.DAT: cannot be read from the archive"},
      {"nomessages.zip", 2, "total\t0\n", "no MESSAGES.DAT in the archive"},
      {"nothing.zip", 2, "total\t0\n", "no CONTROL.DAT in the archive"},
      {"notes.gz", 2, "total\t0\n", "not an archive that can be read"},
      // A file of message records is searched as before.
      {"records.msg", 0, "1\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Ran r = search(scratch, {"-c", c.file, "lighthouse"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (*c.err == '\0') EXPECT_EQ(r.err, "");
    else EXPECT_TRUE(r.err.starts_with("maildig-search: " + std::string(c.file) + ": " + c.err)) << r.err;
  }
  // A packet named in DOS's way, as a message file may be, is found and read as a packet.
  EXPECT_EQ(search(scratch, {"-c", "WHOLE.QWK", "lighthouse"}).out, cases[0].out);
}

TEST(PacketSearch, AFolderIsSearchedInNameOrderPastItsDamagedAndForeignFiles) {
  TestDirectory scratch("work");
  mkdir("packets", 0755);
  mkdir("packets/a", 0755);
  writePacketZip("packets/b.qwk", mixedPacket("BEE"));
  writePacketArchive("packets/a/z.tgz", mixedPacket("ZED"), "ustar", "gzip");
  writePacketDirectory("packets/c", mixedPacket("SEA"));
  writeTestFile("packets/notes.txt", "a lighthouse, but no packet\n");
  writePacketArchive("packets/notes.txt.gz", {{"notes.txt", "a lighthouse, compressed\n"}}, "raw", "gzip");
  writeTestFile("packets/records.msg", testFile({"a lighthouse\xE3"}));
  writePacketZip("packets/photos.zip", {{"README", "no packet"}});
  const std::string zip = readFile("packets/b.qwk");
  writeTestFile("packets/broken.qwk", zip.substr(0, zip.size() / 2));
  // A zip bomb: a MESSAGES.DAT that says it is larger than any packet holds, refused before it is read.
  writePacketZip("packets/bomb.qwk", mixedPacket("BOMB"));
  writeTestFile("packets/bomb.qwk", withMemberSize(readFile("packets/bomb.qwk"), "MESSAGES.DAT", 0xFFFFFF00u));
  for (const char* jobs : {"-j1", "-j3"}) {
    SCOPED_TRACE(jobs);
    const Ran r = search(scratch, {jobs, "-l", "packets", "lighthouse"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "packets/a/z.tgz\tHarbour\npackets/a/z.tgz\tCaf\xC3\xA9\npackets/b.qwk\tHarbour\npackets/b.qwk\tCaf\xC3\xA9\n"
              "packets/c\tHarbour\npackets/c\tCaf\xC3\xA9\n");
    EXPECT_EQ(r.err, "maildig-search: packets/bomb.qwk: MESSAGES.DAT is larger than 1024 MiB\n"
                     "maildig-search: packets/broken.qwk: MESSAGES.DAT: cannot be read from the archive: ZIP "
                     "decompression failed (-5)\n");
  }
}

TEST(PacketSearch, AMessageLongerThanAPieceLeavesTheNextPacketsSearchAsItWas) {
  TestDirectory scratch("work");
  // Past the piece's first room, which grows for it and is given back before the next packet.
  const std::string longText = "lighthouse " + std::string(5 << 20, 'x') + "\xE3";
  writePacketZip("long.qwk", {{"CONTROL.DAT", controlDat("L", "LONG", {{1, "Harbour"}})},
                              {"MESSAGES.DAT", messagesDat({{.conference = 1, .text = longText},
                                                            {.conference = 1, .number = 2, .text = "lighthouse\xE3"}})}});
  writePacketZip("after.qwk", mixedPacket("AFTER"));
  const Ran alone = search(scratch, {"-c", "after.qwk", "lighthouse"});
  const Ran r = search(scratch, {"-j1", "-c", "long.qwk", "after.qwk", "lighthouse"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("long.qwk\tHarbour\t2\n")) << r.out;
  EXPECT_NE(r.out.find(alone.out.substr(0, alone.out.find("total"))), std::string::npos) << r.out;
}

TEST(PacketSearch, WithJobsEachFilesResultsComeWholeInTheOperandsOrder) {
  TestDirectory scratch("work");
  // The first packet is the largest, so that the others are done first.
  std::vector<TestMessage> many;
  for (int i = 0; i < 20000; i++) many.push_back({.conference = 1, .number = i, .text = "lighthouse " + std::to_string(i) + "\xE3"});
  writePacketZip("large.qwk", {{"CONTROL.DAT", controlDat("L", "LARGE", {{1, "Harbour"}})}, {"MESSAGES.DAT", messagesDat(many)}});
  std::vector<std::string> args = {"large.qwk"};
  for (const char* name : {"one.qwk", "two.qwk", "three.qwk"}) {
    writePacketZip(name, mixedPacket(name));
    args.push_back(name);
  }
  writeTestFile("records.msg", testFile({"a lighthouse\xE3", "another lighthouse\xE3"}));
  args.push_back("records.msg");
  args.push_back("lighthouse");
  const Ran one = search(scratch, [&] {
    std::vector<std::string> a = args;
    a.insert(a.begin(), "-j1");
    return a;
  }());
  ASSERT_EQ(one.status, 0) << one.err;
  const std::vector<std::string> lines = linesOf(one.out);
  ASSERT_EQ(lines.size(), 20000u + 3 * 4 + 2);
  EXPECT_TRUE(lines[0].starts_with("large.qwk\tHarbour\t0\t"));
  EXPECT_TRUE(lines[20000].starts_with("one.qwk\t"));
  EXPECT_TRUE(lines.back().starts_with("records.msg\t"));
  for (int run = 0; run < 3; run++) {
    std::vector<std::string> a = args;
    a.insert(a.begin(), "-j4");
    EXPECT_EQ(search(scratch, a).out, one.out);
  }
  // Printed messages are parted by a blank line, within a packet and between two.
  const std::string printed = search(scratch, {"-j2", "-p", "one.qwk", "two.qwk", "keeper"}).out;
  EXPECT_TRUE(printed.starts_with("Packet: one.qwk\n")) << printed;
  EXPECT_NE(printed.find("\n\nPacket: two.qwk\n"), std::string::npos) << printed;
}

TEST(PacketSearch, BoardIsTheBbsIdAndConferenceItsNameOrNumber) {
  TestDirectory scratch("work");
  writePacketZip("a.qwk", mixedPacket("ALPHA"));
  writePacketZip("b.qwk", mixedPacket("BETA"));
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--board=alpha"}, "a.qwk\tHarbour\t2\na.qwk\tCaf\xC3\xA9\t2\ntotal\t4\n"},
      {{"--conference=2"}, "a.qwk\tCaf\xC3\xA9\t2\nb.qwk\tCaf\xC3\xA9\t2\ntotal\t4\n"},
      {{"--board=BETA", "--conference=harbour"}, "b.qwk\tHarbour\t2\ntotal\t2\n"},
      {{"--conference=Empty"}, "total\t0\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* more : {"-c", "a.qwk", "b.qwk", "lighthouse"}) args.push_back(more);
    EXPECT_EQ(search(scratch, args).out, c.out) << c.args[0];
  }
}

TEST(PacketSearch, ASignalRemovesEveryPrivateDirectoryOfArj) {
  TestDirectory scratch("work");
  const std::string tmp = scratch.beside("tmp");
  mkdir(tmp.c_str(), 0700);
  // arj that unpacks a file and then never ends: two of them run side by side.
  writeTestFile("one.arj", "\x60\xEA an ARJ archive");
  writeTestFile("two.arj", "\x60\xEA another");
  const StandInProgram arj(scratch.beside("bin"), "arj", "echo x > CONTROL.DAT\nwhile :; do :; done\n");
  const std::string out = scratch.beside("stdout"), err = scratch.beside("stderr");
  setenv("TMPDIR", tmp.c_str(), 1);
  const pid_t pid = spawnIn(scratch.path(), {MAILDIG_SEARCH_BIN, "-j2", "one.arj", "two.arj", "x"}, out, err);
  unsetenv("TMPDIR");
  ASSERT_TRUE(waitUntil([&] { return snapshot(tmp).size() == 2; }, 20)) << readFile(err);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(run(scratch, tmp, "find", {"."}).out, ".\n");
}

}  // namespace
