// Message-IDs: those of MSGID kludges and the made ones, always RFC 5322 ids, told apart by what tells
// the messages apart.
#include "messageids.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/testsupport/testdirectory.h"
#include "qwk/layout.h"
#include "qwk/testsupport/testrecords.h"

namespace {

// RFC 5322's msg-id: "<" dot-atom-text "@" dot-atom-text ">".
bool isDotAtom(const std::string& text) {
  // The character loop below lets every dot through, so this line alone keeps the dots in order:
  // none at either end and no two in a row.
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string::npos) return false;
  for (const char c : text) {
    // Unlike isIdCharacter, which sets "=" aside as its escape mark, this set holds it, since it
    // is plain atext in a finished id. strchr also finds the terminating NUL, hence the test for
    // '\0' before it.
    const bool atext = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       (c != '\0' && strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr);
    if (!atext) return false;
  }
  return true;
}

bool isMessageId(const std::string& id) {
  // Five characters is the shortest form, "<a@b>".
  if (id.size() < 5 || id.front() != '<' || id.back() != '>') return false;
  const size_t at = id.find('@');
  // The split is at the first "@". A second one would land in the right part and fail there, as
  // "@" is no atext. In "<1@x>" `at` is 2, which gives "1" and "x".
  return at != std::string::npos && isDotAtom(id.substr(1, at - 1)) && isDotAtom(id.substr(at + 1, id.size() - at - 2));
}

TEST(MessageIds, KludgeIdsAreSerialAtAddress) {
  const struct {
    std::string value;
    std::string id;
  } cases[] = {
      {"1:234/56 1a2b3c4d", "<1a2b3c4d@1=3A234/56>"},
      {"2:5020/1042.17@fidonet 5a3b1c2d", "<5a3b1c2d@2=3A5020/1042.17=40fidonet>"},
      // Dots that a dot-atom cannot hold, every dot of the serial, "=" and blanks.
      {".a..b. 1.2", "<1=2E2@=2Ea.=2Eb=2E>"},
      {"<a b@c>  x=y", "<x=3Dy@=3Ca=20b=40c=3E>"},
      {"1a2b3c4d", ""},  // no address
      {std::string(200, 'a') + " 1", "<1@" + std::string(200, 'a') + ">"},
      {std::string(90, ':') + " 1", ""},  // longer than 250 bytes once written
  };
  // In the last case each of the 90 colons is written as "=3A", 270 characters, which is over the
  // limit. The 200 letters before it stay single and make an id of 204.
  for (const auto& c : cases) {
    const std::string id = kludgeMessageId(c.value);
    EXPECT_EQ(id, c.id) << c.value;
    // An empty id is the right answer for a refused value, so only the others must have the form
    // of an id.
    if (!id.empty()) {
      EXPECT_TRUE(isMessageId(id)) << id;
      EXPECT_LE(id.size(), MAX_MESSAGE_ID);
    }
  }
}

TEST(MessageIds, MadeIdsHoldWhatIdentifiesTheMessage) {
  const IdPlace place{"GENERAL.MSG", "RETRONET"};
  // The header has a name of its own because madeMessageId reads it through a bare pointer; it
  // must live until the id is built.
  const auto made = [&](const TestMessage& m, uint32_t ordinal) {
    const std::string header = testHeader(m);
    return madeMessageId(reinterpret_cast<const uint8_t*>(header.data()), ordinal, place);
  };
  TestMessage m;
  m.number = 412;
  m.date = "12-31-93";
  m.time = "23:59";
  m.from = "Sue Whitfield";
  EXPECT_EQ(made(m, 0), "<412.12-31-93.23=3A59.Sue=20Whitfield@GENERAL=2EMSG.RETRONET.invalid>");
  // Ordinal 0 leaves no trace in the id, while any other becomes a part of its own after the
  // sender.
  EXPECT_EQ(made(m, 2), "<412.12-31-93.23=3A59.Sue=20Whitfield.2@GENERAL=2EMSG.RETRONET.invalid>");
  // An empty field is written as "=", so that the dots around it never meet, which a dot-atom
  // would not allow.
  m.from = "";
  m.time = "";
  EXPECT_EQ(made(m, 0), "<412.12-31-93.=.=@GENERAL=2EMSG.RETRONET.invalid>");

  // The widest fields, of bytes that are all written in hex, still make an id of at most 250 bytes;
  // NULs are bytes like any other.
  const IdPlace widest{std::string(12, '\xFF'), std::string(12, '.')};
  // One byte fills the whole header, so each field has its full width. The largest ordinal adds
  // eleven more characters, a dot and ten digits.
  for (const char fill : {'\xFF', '\0'}) {
    const std::string header(BLOCK_SIZE, fill);
    for (const uint32_t ordinal : {0u, 4294967295u}) {
      const std::string id = madeMessageId(reinterpret_cast<const uint8_t*>(header.data()), ordinal, widest);
      EXPECT_TRUE(isMessageId(id)) << id;
      EXPECT_LE(id.size(), MAX_MESSAGE_ID);
    }
  }
  // Only blanks count as padding in the number field, so its seven NULs are all written out, while
  // the NULs of the other three fields are dropped and leave them empty.
  EXPECT_EQ(madeMessageId(reinterpret_cast<const uint8_t*>(std::string(BLOCK_SIZE, '\0').data()), 0, place),
            "<=00=00=00=00=00=00=00.=.=.=@GENERAL=2EMSG.RETRONET.invalid>");
}

TEST(MessageIds, NumberKeysAreEqualExactlyForTheSameNumber) {
  // Puts exactly seven bytes into the number field, which begins at the header's second byte.
  // memcpy is needed because one case begins with NULs.
  const auto key = [](const char* field) {
    std::string header = testHeader({});
    memcpy(header.data() + 1, field, 7);
    return numberKey(reinterpret_cast<const uint8_t*>(header.data()));
  };
  EXPECT_EQ(key("    412"), key("0000412"));
  EXPECT_EQ(key("412    "), key("    412"));
  EXPECT_NE(key("    412"), key("    413"));
  // A field that is no number is its bytes, never a number's.
  EXPECT_NE(key("\0\0\0\0" "412"), key("    412"));
  // A blank between digits makes the field no number, so its key has the top bit set and can't
  // meet that of 412.
  EXPECT_NE(key("41 2   "), key("412    "));
  EXPECT_EQ(key("  x1   "), key("x1     "));
  // A blank field is no number either: its key is the top bit with a count of zero, and not 0.
  EXPECT_NE(key("       "), key("0      "));
}

TEST(MessageIds, ThePlaceOfAConferenceAndOfAFile) {
  const IdPlace base = idPlaceOf({.boardId = "RetroNet", .file = "general.msg"});
  EXPECT_EQ(base.file, "GENERAL.MSG");
  EXPECT_EQ(base.board, "RETRONET");

  TestDirectory directory;
  mkdir("boards", 0700);
  mkdir("boards/retronet", 0700);
  writeTestFile("boards/retronet/general.msg", "");
  writeTestFile("boards/retronet/a-much-longer-name.msg", "");
  // Both spellings must give one place, because the name is taken from the open descriptor, where
  // ".." and doubled slashes are already resolved.
  for (const char* path : {"boards/retronet/general.msg", "./boards//retronet/../retronet/general.msg"}) {
    const int fd = open(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    const IdPlace file = idPlaceOfFile(fd, path);
    close(fd);
    EXPECT_EQ(file.file, base.file) << path;
    EXPECT_EQ(file.board, base.board) << path;
  }
  const int fd = open("boards/retronet/a-much-longer-name.msg", O_RDONLY);
  // With an empty path the name can come only from the descriptor; it is cut to its first 12
  // bytes.
  EXPECT_EQ(idPlaceOfFile(fd, "").file, "A-MUCH-LONGE");
  close(fd);
}

}  // namespace
