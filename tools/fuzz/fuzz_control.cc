// Fuzzes the reader of CONTROL.DAT, and the names an import makes of what it reads: any bytes as the
// file. A read that succeeds lists each conference number once, with names that are trimmed parts of
// lines; the packet's directory is a short ID of the characters that board directories may hold (so
// never one with the dot of further boards), and every name becomes a config.qwk token within its width.
#include <string>
#include <string_view>
#include <vector>

#include "configedit.h"
#include "fuzzfile.h"
#include "importer.h"
#include "packet/control.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Read from one line: no line end, no end-of-file mark, no blank at either end.
void checkTrimmedLinePart(std::string_view text) {
  if (text.empty()) return;
  FUZZ_CHECK(!isBlank(text.front()) && !isBlank(text.back()));
  FUZZ_CHECK(text.find('\n') == std::string_view::npos && text.find('\x1A') == std::string_view::npos);
}

void checkToken(const std::string& token, size_t width) {
  FUZZ_CHECK(!token.empty() && token.size() <= width);
  for (unsigned char c : token) FUZZ_CHECK(c > 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ControlFile control;
  std::string problem;
  if (!parseControl(text, control, problem)) {
    FUZZ_CHECK(problem.starts_with("CONTROL.DAT "));
    return 0;
  }
  FUZZ_CHECK(control.conferences.size() <= 65536);
  std::vector<bool> seen(65536);
  for (const PacketConference& c : control.conferences) {
    FUZZ_CHECK(!seen[c.number]);
    seen[c.number] = true;
    checkTrimmedLinePart(c.name);
    if (!c.name.empty()) checkToken(configToken(c.name, DESCRIPTION_WIDTH), DESCRIPTION_WIDTH);
  }
  checkTrimmedLinePart(control.boardName);
  checkTrimmedLinePart(control.packetId);
  if (!control.boardName.empty()) checkToken(configToken(control.boardName, BOARD_NAME_WIDTH), BOARD_NAME_WIDTH);

  for (const char* path : {"/mail/PKT.QWK", "/mail/.qwk", "/mail/unpacked/"}) {
    const std::string id = packetDirectory(control.packetId, path);
    FUZZ_CHECK(!id.empty() && id.size() <= 8);
    for (char c : id) FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
    FUZZ_CHECK(id.find_first_not_of("_-") != std::string::npos);
  }
  return 0;
}
