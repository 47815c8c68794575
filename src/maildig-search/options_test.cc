// The command line of maildig-search: what each option sets, and the errors.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testsupport/testdirectory.h"
#include "testsupport/parseline.h"

namespace {

// Two operands are read as FILE, then EXPRESSION. The expression loses its trailing blanks, so
// "cat&dog  " arrives as "cat&dog", with the & left in it as written.
TEST(Options, TheOneFileFormStaysAsItWas) {
  const ParsedLine p = parseLine({"-c", "conf.msg", "cat&dog  "});
  ASSERT_EQ(p.result, PARSE_RUN) << p.error;
  EXPECT_EQ(p.options.output, OUTPUT_COUNT);
  EXPECT_EQ(p.options.files, (std::vector<std::string>{"conf.msg"}));
  EXPECT_EQ(p.options.expression, "cat&dog");
}

// Each case parses two spellings of one command line and compares the results, then checks the
// operands by themselves, since two lines misread in the same way would still be equal.
TEST(Options, OptionsStandAnywhereAmongTheOperands) {
  // Each line reads as its options written first would, with these operands.
  const struct {
    std::vector<std::string> args, optionsFirst;
    const char* file;  // nullptr: no FILE
    const char* expression;
  } cases[] = {
      {{"modem", "--board", "Beta_board"}, {"--board", "Beta_board", "modem"}, nullptr, "modem"},
      {{"-C", "mail", "modem", "-i"}, {"-C", "mail", "-i", "modem"}, nullptr, "modem"},
      {{"conf.msg", "-c", "cat"}, {"-c", "conf.msg", "cat"}, "conf.msg", "cat"},
      {{"conf.msg", "cat", "--json", "-p", "-j2"}, {"--json", "-p", "-j2", "conf.msg", "cat"}, "conf.msg", "cat"},
      {{"cat", "--since", "1994-01-01", "--from=bob"}, {"--since", "1994-01-01", "--from=bob", "cat"}, nullptr, "cat"},
      // -- ends the options: what follows is an operand, whatever it looks like.
      {{"-c", "conf.msg", "--", "-i"}, {"-c", "--", "conf.msg", "-i"}, "conf.msg", "-i"},
      {{"conf.msg", "--", "--json"}, {"--", "conf.msg", "--json"}, "conf.msg", "--json"},
      {{"--", "-f", "-c"}, {"--", "-f", "-c"}, "-f", "-c"},
      {{"-", "-l", "x"}, {"-l", "-", "x"}, "-", "x"},  // a lone minus is an operand
  };
  for (const auto& c : cases) {
    const ParsedLine p = parseLine(c.args), first = parseLine(c.optionsFirst);
    // ASSERT ends the test at the first refused line, whose options would tell nothing. The
    // message shows both error and told, because a refusal by getopt_long leaves error empty and
    // stands in told.
    ASSERT_EQ(p.result, PARSE_RUN) << c.args[0] << ": " << p.error << p.told;
    ASSERT_EQ(first.result, PARSE_RUN) << c.optionsFirst[0] << ": " << first.error << first.told;
    // The defaulted operator== of Options compares member by member, so a field added to the
    // struct is covered here without a change.
    EXPECT_EQ(p.options, first.options) << c.args[0];
    // A null pointer can't become a std::string, so nullptr is turned into the empty list before
    // any string is built.
    EXPECT_EQ(p.options.files, c.file != nullptr ? std::vector<std::string>{c.file} : std::vector<std::string>{})
        << c.args[0];
    EXPECT_EQ(p.options.expression, c.expression) << c.args[0];
  }
}

// With a single operand it is the EXPRESSION, files stays empty and the whole base is meant. A
// repeated --board adds to the list, in the order given.
TEST(Options, WholeBaseFiltersAndOutputs) {
  const ParsedLine p = parseLine({"-C", "mail", "--board", "RetroNet_BBS", "--board=starport", "--conference",
                                  "G\xC3\xA9n", "-j", "3", "--from", "bob", "--to=Sue", "--subject", "\xCF\x80",
                                  "--since", "1994-02-01", "--until", "12-31-94", "--json", "-p", "--thread", "--kludges",
                                  "lighthouse"});
  ASSERT_EQ(p.result, PARSE_RUN) << p.error;
  const Options& o = p.options;
  EXPECT_EQ(o.directory, "mail");
  EXPECT_EQ(o.boards, (std::vector<std::string>{"RetroNet_BBS", "starport"}));
  // The letter is C3 A9 in UTF-8 and the one byte 82 in code page 437. A \x escape swallows every
  // hex digit after it, so the character that follows in such a literal must not be one; n is safe
  // to put there.
  EXPECT_EQ(o.conferences, (std::vector<std::string>{"G\x82n"}));  // names in code page 437
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.from, "bob");
  EXPECT_EQ(o.to, "Sue");
  // Greek pi, CF 80 in UTF-8, is the byte E3 in code page 437.
  EXPECT_EQ(o.subject, "\xE3");
  // Year * 10000 + month * 100 + day: 1994, 2 and 1 give 19940201. Days in this form compare in
  // calendar order as plain integers.
  EXPECT_EQ(o.since, 19940201);
  // The MM-DD-YY form has a two-digit year, and 94 is read as 1994.
  EXPECT_EQ(o.until, 19941231);
  // -p beside --json doesn't choose OUTPUT_PRINT: it sets jsonText and the output stays JSON. It
  // is the one pair of output options that may stand together.
  EXPECT_EQ(o.output, OUTPUT_JSON);
  EXPECT_TRUE(o.jsonText);
  EXPECT_TRUE(o.thread);
  EXPECT_TRUE(o.kludges);
  EXPECT_TRUE(o.files.empty());
  EXPECT_EQ(o.expression, "lighthouse");

  // A header filter alone searches the whole base with the empty expression.
  const ParsedLine filterOnly = parseLine({"--from", "bob"});
  ASSERT_EQ(filterOnly.result, PARSE_RUN) << filterOnly.error;
  EXPECT_TRUE(filterOnly.options.fromGiven);
  EXPECT_EQ(filterOnly.options.expression, "");
  // The subject is an empty string with --subject= and without the option alike, so only
  // subjectGiven tells the two apart.
  EXPECT_TRUE(parseLine({"--subject="}).options.subjectGiven);  // an empty filter is still a filter

  // The color argument is optional and must be attached with =. In {"--color=always", "--color",
  // "x"} the bare option therefore leaves x as the expression, and, being the later one, it
  // replaces always.
  const struct {
    std::vector<std::string> args;
    OutputMode output;
    ColorMode color;
  } modes[] = {
      {{"x"}, OUTPUT_LIST, COLOR_AUTO},
      {{"-l", "x"}, OUTPUT_FILES, COLOR_AUTO},
      {{"--files-with-matches", "x"}, OUTPUT_FILES, COLOR_AUTO},
      {{"-p", "--color=always", "x"}, OUTPUT_PRINT, COLOR_ALWAYS},
      {{"--print", "--colour=never", "x"}, OUTPUT_PRINT, COLOR_NEVER},
      {{"--color=always", "--color", "x"}, OUTPUT_LIST, COLOR_AUTO},  // as grep: the bare option is auto
      {{"--mbox", "x"}, OUTPUT_MBOX, COLOR_AUTO},
      {{"--count", "x"}, OUTPUT_COUNT, COLOR_AUTO},
  };
  for (const auto& m : modes) {
    const ParsedLine mode = parseLine(m.args);
    ASSERT_EQ(mode.result, PARSE_RUN) << m.args[0] << ": " << mode.error;
    EXPECT_EQ(mode.options.output, m.output) << m.args[0];
    EXPECT_EQ(mode.options.color, m.color) << m.args[0];
  }
  EXPECT_TRUE(parseLine({"-i", "x"}).options.ignoreCase);
  // What stands after --help doesn't turn the result into an error.
  EXPECT_EQ(parseLine({"--help", "-q"}).result, PARSE_HELP);
  EXPECT_EQ(parseLine({"--version"}).result, PARSE_VERSION);
}

// The text names the option as it was typed, -j or --jobs, -C or --directory. The usage follows
// when a line is incomplete, contradicts itself or gives an empty name; a value that can't be read
// is answered by its message alone.
TEST(Options, Errors) {
  // In the second case --board takes x as its argument, which leaves no expression, and a board is
  // not a header filter that could stand in for one. The job counts must be digits alone: a
  // leading blank or plus sign, which strtol would accept, is refused, and so is a number too long
  // for 64 bits. The two dates compared are in different forms, 19940701 against 19940630, and are
  // quoted as typed.
  const struct {
    std::vector<std::string> args;
    const char* error;
    bool usage;
  } cases[] = {
      {{}, "give an EXPRESSION or a header filter (an empty EXPRESSION matches every message)", true},
      {{"-c", "--board", "x"}, "give an EXPRESSION or a header filter (an empty EXPRESSION matches every message)", true},
      {{"-C", "", "e"}, "-C: the directory name is empty", true},
      {{"--directory=", "e"}, "--directory: the directory name is empty", true},
      {{"--since", "1994-07-01", "--until=06-30-94", "e"}, "--since 1994-07-01 is later than --until 06-30-94", true},
      {{"-j", "0", "e"}, "-j: 0: not a number of jobs from 1 to 1024", false},
      {{"--jobs=2x", "e"}, "--jobs: 2x: not a number of jobs from 1 to 1024", false},
      {{"-j", " 3", "e"}, "-j:  3: not a number of jobs from 1 to 1024", false},
      {{"-j+3", "e"}, "-j: +3: not a number of jobs from 1 to 1024", false},
      {{"-j", "1025", "e"}, "-j: 1025: not a number of jobs from 1 to 1024", false},
      {{"--jobs", "99999999999999999999", "e"},
       "--jobs: 99999999999999999999: not a number of jobs from 1 to 1024", false},
      {{"--since", "1994-02-30", "e"}, "--since: 1994-02-30: not a date (YYYY-MM-DD or MM-DD-YY)", false},
      {{"--until=94-12-31", "e"}, "--until: 94-12-31: not a date (YYYY-MM-DD or MM-DD-YY)", false},
      {{"--color=sometimes", "e"}, "--color: sometimes: not never, auto or always", false},
      {{"--complete=files"}, "--complete: files: not boards or conferences", false},
      {{"--from", "\xE2\x82\xAC", "e"}, "--from: holds '\xE2\x82\xAC' (U+20AC), which code page 437 lacks in every case", false},
      {{"e\xE2\x82\xAC"}, "the expression holds '\xE2\x82\xAC' (U+20AC), which code page 437 lacks", false},
      // A capital that the code page has only as a small letter, without -i.
      {{"CR\xC3\x88ME"}, "the expression holds '\xC3\x88' (U+00C8), which code page 437 lacks", false},
      {{"-i", "\xD0\x96"}, "the expression holds '\xD0\x96' (U+0416), which code page 437 lacks in every case", false},
      {{"-e", "ok", "-e", "\xE2\x82\xAC"}, "-e: \xE2\x82\xAC: holds '\xE2\x82\xAC' (U+20AC), which code page 437 lacks", false},
      {{"--regexp=\xE2\x82\xAC"}, "--regexp: \xE2\x82\xAC: holds '\xE2\x82\xAC' (U+20AC), which code page 437 lacks", false},
      {{"-f", "", "f"}, "-f: the file name is empty", true},
      {{"-c", "-l", "e"}, "-c, -l, -p, --mbox and --json choose different outputs; give one (or -p with --json)", true},
      {{"-p", "--mbox", "e"}, "-c, -l, -p, --mbox and --json choose different outputs; give one (or -p with --json)", true},
  };
  for (const auto& c : cases) {
    const ParsedLine p = parseLine(c.args);
    // The failure message shows the expected error and not args[0], because the first case has no
    // arguments at all.
    EXPECT_EQ(p.result, PARSE_ERROR) << c.error;
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.usage, c.usage) << c.error;
    // Nothing may reach standard error here: the caller shows error itself.
    EXPECT_EQ(p.told, "") << c.error;
  }
  // The shell has no field of 63 characters; 1024 jobs fit, with zeros before.
  EXPECT_EQ(parseLine({std::string(500, 'x') + "   "}).options.expression, std::string(500, 'x'));
  // The leading zero doesn't make the number octal, which would give 532. 1024 is the highest
  // count taken, as 1025 is refused above.
  EXPECT_EQ(parseLine({"-j", "01024", "e"}).options.jobs, 1024);
  // Both ends are 19940701. The range includes its two ends, so only a since later than until is
  // an error.
  EXPECT_EQ(parseLine({"--since=1994-07-01", "--until", "07-01-94", "e"}).result, PARSE_RUN);  // one day
}

// -e and --regexp fill one list in the order given. The same capital is refused without -i in the
// Errors test; here it becomes the byte 8A, its small letter. Under -E, b|c stays one expression.
TEST(Options, TermsOfEveryKind) {
  const ParsedLine p = parseLine({"-i", "-w", "-E", "-e", "CR\xC3\x88ME  ", "--regexp=b|c", "-f", "names.txt", "conf.msg"});
  ASSERT_EQ(p.result, PARSE_RUN) << p.error << p.told;
  const Options& o = p.options;
  EXPECT_TRUE(o.ignoreCase && o.wholeWord && o.regex);
  // With -i a capital that code page 437 lacks is its small letter; trailing blanks go, as in EXPRESSION.
  EXPECT_EQ(o.expressions, (std::vector<std::string>{"CR\x8AME", "b|c"}));
  // Parsing only records the name: this test writes no names.txt, and the line is still accepted.
  // Reading is left to readTermFile.
  EXPECT_EQ(o.termFiles, (std::vector<std::string>{"names.txt"}));
  // With -e or -f every operand is a FILE.
  EXPECT_EQ(o.files, (std::vector<std::string>{"conf.msg"}));
  // Without -e and -f the lone conf.msg would have been the EXPRESSION.
  EXPECT_EQ(o.expression, "");
  // A term file is enough to search for, so a line with no operand isn't refused for want of an
  // EXPRESSION, and the whole base is searched.
  const ParsedLine base = parseLine({"-f", "names.txt"});
  ASSERT_EQ(base.result, PARSE_RUN) << base.error;
  EXPECT_TRUE(base.options.files.empty());
  // The limit of two operands doesn't hold once -e is given. The names keep their order and
  // spelling, the closing slash included, with an option standing among them.
  const ParsedLine several = parseLine({"-e", "cat", "a.qwk", "-c", "packets/", "b.msg"});
  ASSERT_EQ(several.result, PARSE_RUN) << several.error;
  EXPECT_EQ(several.options.files, (std::vector<std::string>{"a.qwk", "packets/", "b.msg"}));
}

TEST(Options, TermFilesAreReadALineATime) {
  TestDirectory directory;
  // An empty file gives no terms, not one empty term, which would match every message. For the
  // same reason the line end after modem starts no further line. Trailing blanks count here,
  // unlike in -e and EXPRESSION.
  const struct {
    std::string bytes;
    bool ignoreCase;
    std::vector<std::string> terms;
  } cases[] = {
      {"", false, {}},
      {"modem\n", false, {"modem"}},
      {"a&b\r\n\nlast", false, {"a&b", "", "last"}},  // a DOS line end, an empty line, no line end at the end
      {"caf\xC3\xA9 \n", false, {"caf\x82 "}},         // UTF-8 to code page 437, blanks kept
      {"CR\xC3\x88ME\n", true, {"CR\x8AME"}},
  };
  for (const auto& c : cases) {
    writeTestFile("terms.txt", c.bytes);
    // New for each case, so that terms of an earlier file can't mix with these.
    std::vector<std::string> terms;
    std::string error;
    ASSERT_TRUE(readTermFile("terms.txt", c.ignoreCase, &terms, &error)) << error;
    EXPECT_EQ(terms, c.terms) << c.bytes;
  }
  writeTestFile("terms.txt", "ok\nbad \xE2\x82\xAC\n");
  std::vector<std::string> terms;
  std::string error;
  EXPECT_FALSE(readTermFile("terms.txt", false, &terms, &error));
  EXPECT_EQ(error, "terms.txt:2: holds '\xE2\x82\xAC' (U+20AC), which code page 437 lacks");
  EXPECT_FALSE(readTermFile("missing.txt", false, &terms, &error));
  // A file that can't be opened has no line to name, so the system's reason follows the name
  // directly.
  EXPECT_EQ(error, "missing.txt: No such file or directory");
}

// The texts are those of glibc's getopt_long, with its quotes and its list of possibilities. A
// shortened name is reported in full, as --ign becomes --ignore-case. A new long option beginning
// with --co would change the ambiguous case, whose list has to name it too.
TEST(Options, WhatGetoptRefusesItSaysItself) {
  const struct {
    std::vector<std::string> args;
    const char* told;
  } cases[] = {
      // Options that take no argument, given one, by their full names or a part of them.
      {{"--json=1", "e"}, "option '--json' doesn't allow an argument"},
      {{"--mbox=yes", "e"}, "option '--mbox' doesn't allow an argument"},
      {{"--help=x"}, "option '--help' doesn't allow an argument"},
      {{"--version="}, "option '--version' doesn't allow an argument"},
      {{"--count=x", "e"}, "option '--count' doesn't allow an argument"},
      {{"--print=1", "e"}, "option '--print' doesn't allow an argument"},
      {{"--ignore-case=1", "e"}, "option '--ignore-case' doesn't allow an argument"},
      {{"--ign=1", "e"}, "option '--ignore-case' doesn't allow an argument"},
      {{"--files-with-matches=no", "e"}, "option '--files-with-matches' doesn't allow an argument"},
      // Options that need one, at the end of the line.
      {{"--from"}, "option '--from' requires an argument"},
      {{"--jobs"}, "option '--jobs' requires an argument"},
      {{"-c", "--direc"}, "option '--directory' requires an argument"},
      {{"-j"}, "option requires an argument -- 'j'"},
      {{"-cC"}, "option requires an argument -- 'C'"},
      // Options that do not exist, or a part that names more than one.
      {{"-x", "f", "e"}, "invalid option -- 'x'"},
      {{"-cx", "f", "e"}, "invalid option -- 'x'"},
      {{"--frobnicate", "e"}, "unrecognized option '--frobnicate'"},
      {{"--frob=1", "e"}, "unrecognized option '--frob=1'"},
      {{"--co", "e"},
       "option '--co' is ambiguous; possibilities: '--count' '--conference' '--color' '--colour' '--complete'"},
  };
  for (const auto& c : cases) {
    const ParsedLine p = parseLine(c.args);
    EXPECT_EQ(p.result, PARSE_ERROR) << c.told;
    // getopt_long begins its message with argv[0] and ends it with a line end, so both are part of
    // the expected text.
    EXPECT_EQ(p.told, std::string("maildig-search: ") + c.told + "\n");
    // An empty error tells the caller that the message is already out and only the usage is left
    // to show.
    EXPECT_EQ(p.error, "") << c.told;
    EXPECT_TRUE(p.usage) << c.told;
  }
  // A part that names one option, as color and colour are.
  const ParsedLine colour = parseLine({"--colo=always", "e"});
  // --colo fits both --color and --colour. getopt_long accepts such a part only when the options
  // it fits agree in argument kind, flag and value, so the two table entries must stay alike.
  EXPECT_EQ(colour.result, PARSE_RUN) << colour.told;
  EXPECT_EQ(colour.options.color, COLOR_ALWAYS);
}

TEST(Options, CompletionAsksOnlyForNames) {
  // Taken with the -C and --board of the line being completed, whatever else stands on it: an output that
  // contradicts another, a FILE beside --board, or no expression at all.
  const struct {
    // The third line has -c with -l, an error in a search, and --complete only at its end, so the
    // clash can't be reported before the whole line is read. In the last one --comp is long enough
    // to be unique, and the later request wins.
    std::vector<std::string> args;
    CompletionList complete;
  } cases[] = {
      {{"--complete=boards"}, COMPLETE_BOARDS},
      {{"-C", "mail", "--complete", "conferences", "--board=Beta_board"}, COMPLETE_CONFERENCES},
      {{"--board", "B", "-c", "-l", "f", "e", "--complete=conferences"}, COMPLETE_CONFERENCES},
      {{"--comp=boards", "--complete=conferences"}, COMPLETE_CONFERENCES},
  };
  for (const auto& c : cases) {
    const ParsedLine p = parseLine(c.args);
    ASSERT_EQ(p.result, PARSE_RUN) << c.args[0] << ": " << p.error << p.told;
    EXPECT_EQ(p.options.complete, c.complete) << c.args[0];
  }
  const ParsedLine line = parseLine({"-C", "mail", "--board", "Beta_board", "--complete=conferences"});
  // The directory and boards are kept, as they settle which names can be listed.
  EXPECT_EQ(line.options.directory, "mail");
  EXPECT_EQ(line.options.boards, (std::vector<std::string>{"Beta_board"}));
  EXPECT_EQ(parseLine({"x"}).options.complete, COMPLETE_NONE);
}

TEST(Options, HelpNamesEveryOption) {
  // This list is kept by hand: an option is looked for in HELP only once its name stands here.
  for (const char* option : {"-c", "-l", "-p", "-i", "-C", "-j", "--count", "--files-with-matches", "--print",
                             "--ignore-case", "--directory", "--jobs", "--board", "--conference", "--from", "--to",
                             "--subject", "--since", "--until", "--mbox", "--json", "--color", "--help", "--version",
                             "--complete"})
    EXPECT_NE(std::string(HELP).find(option), std::string::npos) << option;
}

}  // namespace
