// Fuzzes the command lines of maildig and maildig-import against plain models written here: the options
// read as getopt_long documents it (plaingetopt), then the operands (the one directory of maildig, at
// least one packet for maildig-import). What each program makes of the line, and what getopt_long
// told, must be its model's.
//
// Input: the arguments, each ended by a NUL; the bytes after the last NUL are one argument more. Both
// programs read every input.
#include <iterator>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "base/testsupport/stderrcapture.h"
#include "fuzzfile.h"
#include "importoptions.h"
#include "plaingetopt.h"

namespace {

constexpr size_t MOST_ARGUMENTS = 32;

// The keys of the models: h help, v version, H highlight, and the program's own letters.
const PlainLongOption PROGRAM_LONGS[] = {
    {"help", TAKES_NONE, 'h'},
    {"version", TAKES_NONE, 'v'},
    {"highlight", TAKES_NONE, 'H'},
    {"ignore-case", TAKES_NONE, 'i'},
    {"word-regexp", TAKES_NONE, 'w'},
    {"extended-regexp", TAKES_NONE, 'E'},
};
const PlainOptionTable PROGRAM = {"maildig", PROGRAM_LONGS, std::size(PROGRAM_LONGS), "iwE", ""};
const PlainLongOption IMPORT_LONGS[] = {{"help", TAKES_NONE, 'h'}, {"version", TAKES_NONE, 'v'}};
const PlainOptionTable IMPORT = {"maildig-import", IMPORT_LONGS, std::size(IMPORT_LONGS), "", ""};

// The arguments as a program's argv, named as the program names itself.
struct Argv {
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  Argv(const char* program, const std::vector<std::string>& args) : strings(args) {
    strings.insert(strings.begin(), program);
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(strings.size()); }
};

// Which of help and version ended the reading ('h' or 'v'), or 0; the options that came before.
struct Read {
  char ended = 0;
  bool highlight = false;
  TermRules rules;
};

PlainCommandLine plainRead(const PlainOptionTable& table, const std::vector<std::string>& args, Read* read) {
  return plainGetopt(table, args, [read](char key, const std::string&, const std::string*) {
    if (key == 'H') read->highlight = true;
    if (key == 'i') read->rules.ignoreCase = true;
    if (key == 'w') read->rules.wholeWord = true;
    if (key == 'E') read->rules.regex = true;
    if (key == 'h' || key == 'v') read->ended = key;
    return read->ended == 0;
  });
}

void checkProgram(const std::vector<std::string>& args) {
  Read read;
  const PlainCommandLine want = plainRead(PROGRAM, args, &read);
  CommandLineResult wantResult = COMMAND_RUN;
  if (!want.told.empty()) wantResult = COMMAND_ERROR;
  else if (read.ended != 0) wantResult = read.ended == 'h' ? COMMAND_HELP : COMMAND_VERSION;
  else if (want.operands.size() > 1) wantResult = COMMAND_ERROR;

  Argv argv("maildig", args);
  CommandLine line{};
  CommandLineResult result = COMMAND_RUN;
  const std::string told = stderrOf([&] { result = readCommandLine(argv.count(), argv.pointers.data(), &line); });
  FUZZ_CHECK(result == wantResult);
  FUZZ_CHECK(told == want.told);
  if (result == COMMAND_ERROR) {
    FUZZ_CHECK((line.extraOperand != nullptr) == want.told.empty());
    if (line.extraOperand != nullptr) FUZZ_CHECK(line.extraOperand == want.operands[1]);
  }
  if (result == COMMAND_RUN) {
    FUZZ_CHECK(line.highlight == read.highlight);
    FUZZ_CHECK(line.rules == read.rules);
    FUZZ_CHECK((line.directory != nullptr) == !want.operands.empty());
    if (line.directory != nullptr) FUZZ_CHECK(line.directory == want.operands[0]);
  }
}

void checkImport(const std::vector<std::string>& args) {
  Read read;
  const PlainCommandLine want = plainRead(IMPORT, args, &read);
  ImportCommand wantCommand = ImportCommand::RUN;
  if (!want.told.empty()) wantCommand = ImportCommand::USAGE_ERROR;
  else if (read.ended != 0) wantCommand = read.ended == 'h' ? ImportCommand::HELP : ImportCommand::VERSION;
  else if (want.operands.empty()) wantCommand = ImportCommand::USAGE_ERROR;

  Argv argv("maildig-import", args);
  std::vector<std::string> packets;
  std::string error;
  ImportCommand command = ImportCommand::RUN;
  const std::string told =
      stderrOf([&] { command = readImportOptions(argv.count(), argv.pointers.data(), &packets, &error); });
  FUZZ_CHECK(command == wantCommand);
  FUZZ_CHECK(told == want.told);
  if (command == ImportCommand::USAGE_ERROR) FUZZ_CHECK(error == (want.told.empty() ? "no packet to import" : ""));
  if (command == ImportCommand::RUN) FUZZ_CHECK(packets == want.operands);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = splitArguments(data, size, MOST_ARGUMENTS);
  checkProgram(args);
  checkImport(args);
  return 0;
}
