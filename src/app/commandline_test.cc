// Tests of the program's command line: what each option sets, the operands, and what getopt_long refuses.
#include "app/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testsupport/stderrcapture.h"

namespace {

// One row is one call of readCommandLine. The rules and highlight columns are compared only for
// COMMAND_RUN, so in the help, version and error rows they are mere fillers.
struct Case {
  std::vector<std::string> args;  // after the program's name
  CommandLineResult result;
  TermRules rules;
  bool highlight;
  const char* operand;  // DIR, or on an error the operand after it; nullptr: none
  const char* told;     // what getopt_long wrote on standard error
};

TEST(CommandLineTest, OptionsAndOperands) {
  // The members stand in the order ignoreCase, wholeWord, regex.
  const TermRules none, i{true, false, false}, w{false, true, false}, e{false, false, true}, all{true, true, true};
  const Case cases[] = {
      {{}, COMMAND_RUN, none, false, nullptr, ""},
      {{"-i"}, COMMAND_RUN, i, false, nullptr, ""},
      {{"--ignore-case"}, COMMAND_RUN, i, false, nullptr, ""},
      {{"-w"}, COMMAND_RUN, w, false, nullptr, ""},
      {{"--word-regexp"}, COMMAND_RUN, w, false, nullptr, ""},
      {{"-E"}, COMMAND_RUN, e, false, nullptr, ""},
      {{"--extended-regexp"}, COMMAND_RUN, e, false, nullptr, ""},
      {{"-iwE"}, COMMAND_RUN, all, false, nullptr, ""},
      {{"-E", "-w", "-i", "-i"}, COMMAND_RUN, all, false, nullptr, ""},
      // Options anywhere, a unique start of a long name, and "--" before a dash-led directory.
      {{"mail", "--ign", "--highlight"}, COMMAND_RUN, i, true, "mail", ""},
      {{"--highlight", "--", "-w"}, COMMAND_RUN, none, true, "-w", ""},
      {{"-i", "--help"}, COMMAND_HELP, none, false, nullptr, ""},
      {{"--version", "-x"}, COMMAND_VERSION, none, false, nullptr, ""},
      {{"-e"}, COMMAND_ERROR, none, false, nullptr, "maildig: invalid option -- 'e'\n"},
      {{"-I"}, COMMAND_ERROR, none, false, nullptr, "maildig: invalid option -- 'I'\n"},
      {{"--word-regexp=yes"}, COMMAND_ERROR, none, false, nullptr,
       "maildig: option '--word-regexp' doesn't allow an argument\n"},
      {{"-i", "one", "two"}, COMMAND_ERROR, none, false, "two", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> strings = c.args;
    // The name goes in before any pointer is taken, because an insert moves the strings and would
    // leave earlier pointers dangling.
    strings.insert(strings.begin(), "maildig");
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    // argv ends in a null pointer as it does for main, and argc does not count it.
    argv.push_back(nullptr);
    CommandLine line;
    CommandLineResult result = COMMAND_RUN;
    // The result comes out through the capture by reference, since stderrOf itself returns the
    // text written.
    const std::string told =
        stderrOf([&] { result = readCommandLine(static_cast<int>(strings.size()), argv.data(), &line); });
    const std::string name = testing::PrintToString(c.args);
    EXPECT_EQ(result, c.result) << name;
    EXPECT_EQ(told, c.told) << name;
    // For -i one two, argc is 4 and optind ends at 2, so two operands remain and argv[3], "two",
    // is the extra one.
    const char* operand = result == COMMAND_ERROR ? line.extraOperand : line.directory;
    // A null pointer cannot be made into a std::string, so both sides turn it into "(none)" first.
    EXPECT_EQ(operand == nullptr ? std::string("(none)") : operand, c.operand == nullptr ? "(none)" : c.operand)
        << name;
    // In the row -i --help, ignoreCase is already set when --help returns, although the row says
    // none; comparing it would fail.
    if (result != COMMAND_RUN) continue;
    EXPECT_EQ(line.rules, c.rules) << name;
    EXPECT_EQ(line.highlight, c.highlight) << name;
  }
}

}  // namespace
