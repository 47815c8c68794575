// Tests of what tells a packet by its content: every archive, damaged or not, apart from message
// files, text and directories that hold no packet.
#include "packet/packet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/testsupport/testdirectory.h"
#include "base/testsupport/testfiles.h"
#include "packet/testsupport/testpackets.h"

namespace {

// Writes one file or directory for each kind of content, under names that often suggest another
// kind, and checks the form packetFormOf() gives each path. The cases follow its order of tests:
// file type first, then the leading bytes, then what libarchive makes of the file.
TEST(PacketFormTest, APacketIsToldByItsContentNotItsName) {
  TestDirectory directory;
  const PacketMembers members = testPacket("FORM", {{0, "Main"}}, {{.conference = 0}});
  writePacketZip("zip.msg", members);
  writePacketArchive("tgz", members, "ustar", "gzip");
  writePacketArchive("cpio.qwk", members, "cpio", "none");
  // The first 40 bytes keep the ZIP signature, which settles the form before libarchive is asked.
  writeTestFile("cut.qwk", readFile("zip.msg").substr(0, 40));
  // The gzip signature survives but its data does not, so holdsNoArchive() cannot read a raw
  // member and the file counts as a broken archive.
  writeTestFile("cut-tgz", readFile("tgz").substr(0, 12));
  writeTestFile("arj.txt", "\x60\xEA not unpacked here");
  writeTestFile("records.qwk", messagesDat({{.conference = 0}}, ""));
  writeTestFile("banner.qwk", messagesDat({{.conference = 0}}));
  writeTestFile("notes.zip", "PK is how it starts, but it is text\n");
  writePacketArchive("notes.txt.gz", {{"notes.txt", "compressed, but no archive\n"}}, "raw", "gzip");
  writeTestFile("empty.qwk", "");
  writePacketDirectory("unpacked", {{"control.dat", "x"}});
  writePacketDirectory("other/sub", {{"MESSAGES.TXT", "x"}});
  // A FIFO is turned away by its file type, before anything opens it.
  mkfifo("fifo.qwk", 0600);
  const struct {
    const char* path;
    PacketForm form;
  } cases[] = {
      {"zip.msg", PacketForm::ARCHIVE},   {"tgz", PacketForm::ARCHIVE},        {"cpio.qwk", PacketForm::ARCHIVE},
      {"cut.qwk", PacketForm::ARCHIVE},   {"cut-tgz", PacketForm::ARCHIVE},    {"arj.txt", PacketForm::ARJ},
      {"records.qwk", PacketForm::NONE},  {"banner.qwk", PacketForm::NONE},    {"notes.zip", PacketForm::NONE},
      {"empty.qwk", PacketForm::NONE},    {"unpacked", PacketForm::DIRECTORY}, {"other", PacketForm::NONE},
      {"fifo.qwk", PacketForm::NONE},     {"missing.qwk", PacketForm::NONE},   {"notes.txt.gz", PacketForm::COMPRESSED},
  };
  for (const auto& c : cases) EXPECT_EQ(packetFormOf(c.path), c.form) << c.path;
}

}  // namespace
