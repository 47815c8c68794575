// maildig-search: the program's search from the command line. One message file is scanned for an
// expression by the scan engine and expression rules behind F10, and the matching messages are listed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "qwk/cp437text.h"
#include "base/cp437.h"
#include "screen/status.h"
#include "search/engine.h"
#include "search/expression.h"
#include "search/record.h"
#include "search/scan.h"

namespace {

const char USAGE[] = "usage: maildig-search [-c] FILE EXPRESSION\n";

const char HELP[] =
    "Lists the messages of a QWK message file whose text holds EXPRESSION: header offset, date,\n"
    "time, sender and subject, tab-separated. -c prints only the number of matching messages.\n"
    "\n"
    "The expression is read as the search field of maildig reads it (at most 63 characters):\n"
    "  terms joined by & (and) and | (or), of equal rank and grouped from the right:\n"
    "    cat|dog&fish is cat, or dog and fish;\n"
    "  ! inverts the last term only (cat&!dog); parentheses are dropped, but must balance;\n"
    "  blanks belong to the terms, letter case matters, a line end is the character \xCF\x80 (0xE3).\n"
    "At most 10000 matches are listed. Exit status: 0 matches, 1 none, 2 error.\n";

struct Listing {
  bool countOnly;
  int64_t matches;
  std::string line;
};

// Appends a header field as UTF-8, its trailing blanks left out (a NUL shows as a blank too).
void appendField(std::string& out, const uint8_t* field, int width) {
  while (width > 0 && (field[width - 1] == ' ' || field[width - 1] == '\0')) width--;
  appendUtf8(out, std::string_view(reinterpret_cast<const char*>(field), static_cast<size_t>(width)));
}

bool listMatch(void* context, const ScanMatch& match) {
  Listing& listing = *static_cast<Listing*>(context);
  listing.matches++;
  if (!listing.countOnly) {
    std::string& line = listing.line;
    line = std::to_string(match.offset);
    line += '\t';
    appendField(line, match.header + HEADER_DATE, 8);
    line += '\t';
    appendField(line, match.header + HEADER_TIME, 5);
    line += '\t';
    appendField(line, match.header + HEADER_FROM, 25);
    line += '\t';
    appendField(line, match.header + HEADER_SUBJECT, 25);
    line += '\n';
    fwrite(line.data(), 1, line.size(), stdout);
  }
  return listing.matches < MAX_MATCHES;
}

// The expression in code page 437, as the search field holds it: UTF-8 characters become their CP437
// bytes, and bytes that are not UTF-8 are taken as CP437 bytes already. False for a character that
// code page 437 lacks.
bool toCp437(const std::string& argument, std::string* out) {
  for (size_t pos = 0; pos < argument.size();) {
    const size_t start = pos;
    const int32_t c = decodeUtf8(argument, pos);
    if (c < 0) {
      *out += argument[start];
      pos = start + 1;
      continue;
    }
    // ASCII, control characters included, stands for itself.
    const int byte = c < 0x80 ? c : unicodeToCp437(static_cast<uint32_t>(c));
    if (byte < 0) return false;
    *out += static_cast<char>(byte);
  }
  return true;
}

int fail(const char* text) {
  fprintf(stderr, "maildig-search: %s\n", text);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool countOnly = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
    if (strcmp(argv[i], "--") == 0) {
      i++;
      break;
    }
    if (strcmp(argv[i], "--help") == 0) {
      fputs(USAGE, stdout);
      fputs(HELP, stdout);
      return 0;
    }
    if (strcmp(argv[i], "-c") != 0) {
      fprintf(stderr, "maildig-search: unknown option %s\n%s", argv[i], USAGE);
      return 2;
    }
    countOnly = true;
  }
  if (argc - i != 2) {
    fputs(USAGE, stderr);
    return 2;
  }
  std::string expression;
  if (!toCp437(std::string(argv[i + 1]), &expression)) return fail("the expression holds a character outside code page 437");
  while (!expression.empty() && expression.back() == ' ') expression.pop_back();
  if (expression.size() > MAX_EXPRESSION) return fail("the expression is longer than the 63 characters of the search field");

  // As in the program, a file that cannot be opened is told before unbalanced parentheses; anything but
  // a regular file counts as missing, as a pipe or a directory cannot be scanned; that is told before
  // the open, which would wait for a writer on a pipe.
  struct stat status;
  if (stat(argv[i], &status) != 0 || !S_ISREG(status.st_mode)) return fail(statusTexts[STATUS_NO_CONFERENCE]);
  const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(statusTexts[STATUS_NO_CONFERENCE]);
  if (parenthesisBalance(expression.c_str()) != 0) return fail(statusTexts[STATUS_PAREN_MISMATCH]);

  static Expression prepared;
  prepareExpression(expression.c_str(), &prepared);
  static char output[1 << 16];
  setvbuf(stdout, output, _IOFBF, sizeof output);
  Listing listing{countOnly, 0, {}};
  scanMessageFile(fd, prepared, listMatch, nullptr, &listing);
  close(fd);
  if (countOnly) printf("%lld\n", static_cast<long long>(listing.matches));
  if (fflush(stdout) != 0) return fail("cannot write the list");
  if (listing.matches >= MAX_MATCHES)
    fprintf(stderr, "maildig-search: the search stopped at %d matches, the most it keeps\n", MAX_MATCHES);
  return listing.matches > 0 ? 0 : 1;
}
