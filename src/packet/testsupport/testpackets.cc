// Test packets written by libarchive and arj, and their members read back.
#include "packet/testsupport/testpackets.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/testsupport/processes.h"
#include "packet/arj.h"
#include "packet/files.h"
#include "qwk/layout.h"

// Builds test packets as name-and-bytes pairs, writes them out as a directory, through libarchive
// or through the arj program, and reads a member back through Packet. The libarchive writers share
// one order of calls: startArchive, then startMember and writeData for each member, then
// finishArchive. Steps that fail there throw from check, while StringSource is a source of bytes
// that can be told to fail part of the way.
const char* const TEST_BANNER = "Produced by Qmail...Copywright (c) 1987 by Sparkware.  All Rights Reserved";

namespace {

// A step the test cannot go on without: its failure ends the test (GoogleTest reports the exception)
// and the others still run.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

ptrdiff_t StringSource::read(uint8_t* out, size_t n) {
  // The caller's room, the piece size and the bytes left each limit a read. Ten bytes in pieces of
  // 4 come as 4, 4, 2 and then 0, which marks the end.
  n = std::min({n, piece_, bytes_.size() - at_});
  // A read that would pass failAt_ fails whole: nothing is copied and at_ stays. With failAt 6 and
  // pieces of 4, the first read succeeds and the second, which would reach 8, fails; one ending
  // exactly at failAt_ still succeeds.
  if (at_ + n > failAt_) return -1;
  memcpy(out, bytes_.data() + at_, n);
  at_ += n;
  return static_cast<ptrdiff_t>(n);
}

std::string packetRecord(const TestMessage& m) { return testRecord(m, '\0'); }

std::string messagesDat(const std::vector<TestMessage>& messages, const std::string& banner) {
  std::string out;
  if (!banner.empty()) {
    out = banner;
    // Pads a short banner and cuts a long one, so that the first record starts exactly one block
    // in.
    out.resize(BLOCK_SIZE, ' ');
  }
  for (const TestMessage& m : messages) out += packetRecord(m);
  return out;
}

std::string controlDat(const std::string& boardName, const std::string& packetId,
                       const std::vector<std::pair<int, std::string>>& conferences, ListLayout layout) {
  std::string out = boardName + "\r\nSomewhere, XX\r\n555-1212\r\nA. Sysop\r\n00000," + packetId +
                    "\r\n01-02-1994,12:00:00\r\nA USER\r\n\r\n0\r\n0\r\n" +
                    std::to_string(static_cast<int>(conferences.size()) - 1) + "\r\n";
  for (const auto& [number, name] : conferences) {
    if (layout == ListLayout::PAIRS) out += std::to_string(number) + "\r\n";
    out += name + "\r\n";
  }
  return out + "HELLO\r\nNEWS\r\nGOODBYE\r\n0\r\n";
}

PacketMembers testPacket(const std::string& packetId, const std::vector<std::pair<int, std::string>>& conferences,
                         const std::vector<TestMessage>& messages) {
  return {{"CONTROL.DAT", controlDat("Test Board of " + packetId, packetId, conferences)},
          {"MESSAGES.DAT", messagesDat(messages)},
          {"000.NDX", std::string(5, '\x7F')}};
}

void writePacketDirectory(const std::string& path, const PacketMembers& members) {
  for (const auto& [name, bytes] : members) writeTestFile(path + "/" + name, bytes);
}

std::string readMember(const std::string& packet, Member member) {
  struct Collect : MemberVisitor {
    Member wanted;
    std::string bytes;
    bool wants(Member m) const override { return m == wanted; }
    bool visit(Member, ByteSource& data, uint64_t, std::string&) override {
      uint8_t buffer[4096];
      for (ptrdiff_t n; (n = data.read(buffer, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
      return true;
    }
  } collect;
  collect.wanted = member;
  Packet reader(packet);
  std::string problem;
  // A failed EXPECT lets the function go on and return what was collected, where ASSERT would need
  // a function returning void. The && keeps read from running on a packet that did not open.
  EXPECT_TRUE(reader.open(problem) && reader.read(collect, problem)) << problem;
  return collect.bytes;
}

void writePacketZip(const std::string& path, const PacketMembers& members) {
  writePacketArchive(path, members, "zip", "none");
}

namespace {

archive* startArchive(const std::string& path, const char* format, const char* filter) {
  archive* a = archive_write_new();
  // Format and filter must be set before the archive is opened; the && chain keeps that order and
  // stops at the first step that fails. A warning from libarchive counts as a failure too, as it
  // is not ARCHIVE_OK.
  check(archive_write_set_format_by_name(a, format) == ARCHIVE_OK &&
            (strcmp(filter, "none") == 0 ? archive_write_add_filter_none(a) : archive_write_add_filter_by_name(a, filter)) ==
                ARCHIVE_OK &&
            archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK,
        path);
  return a;
}

void startMember(archive* a, const std::string& name, const uint64_t* size) {
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  // A null size leaves the size unset, which is not the same as a size of 0: that would declare an
  // empty member.
  if (size != nullptr) archive_entry_set_size(entry, static_cast<la_int64_t>(*size));
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  // Writing a header also finishes the entry before it, so no closing call is needed between
  // members.
  check(archive_write_header(a, entry) == ARCHIVE_OK, name);
  archive_entry_free(entry);
}

void writeData(archive* a, const std::string& name, std::string_view bytes) {
  // A short count is a failure too, such as when the data runs past the size declared in the
  // header. An empty member passes, with 0 on both sides.
  check(archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size()), name);
}

void writeMembers(archive* a, const PacketMembers& members, bool sizes) {
  for (const auto& [name, bytes] : members) {
    const uint64_t size = bytes.size();
    startMember(a, name, sizes ? &size : nullptr);
    writeData(a, name, bytes);
  }
}

void finishArchive(archive* a, const std::string& path) {
  // Closing writes what is still held back, such as the central directory of a ZIP, so an error
  // can first show here.
  check(archive_write_close(a) == ARCHIVE_OK, path);
  archive_write_free(a);
}

}  // namespace

void writePacketArchive(const std::string& path, const PacketMembers& members, const char* format, const char* filter,
                        bool sizes) {
  archive* a = startArchive(path, format, filter);
  writeMembers(a, members, sizes);
  finishArchive(a, path);
}

void writePacketZip(const std::string& path, const PacketMembers& members, const RepeatedMember& repeated) {
  archive* a = startArchive(path, "zip", "none");
  writeMembers(a, members, true);
  // The header goes out before the data, so the size is worked out ahead: pattern "ab" 3 times and
  // tail "c" give 7.
  const uint64_t size = repeated.pattern.size() * repeated.count + repeated.tail.size();
  startMember(a, repeated.name, &size);
  // Whole patterns at a time, about a MiB of them.
  const uint64_t perPiece = std::max<uint64_t>(1, (uint64_t{1} << 20) / repeated.pattern.size());
  std::string piece;
  for (uint64_t i = 0; i < perPiece; i++) piece += repeated.pattern;
  for (uint64_t left = repeated.count; left > 0;) {
    const uint64_t n = std::min(left, perPiece);
    // The last piece is cut to the patterns still due: 10000 patterns at 8192 to a piece go out as
    // 8192 and then 1808.
    writeData(a, repeated.name, std::string_view(piece).substr(0, n * repeated.pattern.size()));
    left -= n;
  }
  writeData(a, repeated.name, repeated.tail);
  finishArchive(a, path);
}

bool writePacketArj(const std::string& path, const PacketMembers& members) {
  const std::string arj = findArj();
  if (arj.empty()) return false;
  const std::string source = path + ".members";
  std::vector<std::string> words = {arj, "a", "-+", "-y", "-i", path};
  for (const auto& [name, bytes] : members) {
    writeTestFile(source + "/" + name, bytes);
    words.push_back(name);
  }
  int status = 0;
  const pid_t pid = spawnIn(source, words, "/dev/null", "/dev/null");
  // The exit code means something only once waitpid has returned this child and the child has
  // exited by itself, hence the order of the tests.
  check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, "arj a " + path);
  // Only after arj has ended, as it reads these files while it runs.
  removeTree(source);
  return true;
}
