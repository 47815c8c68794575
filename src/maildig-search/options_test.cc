// The command line of maildig-search: what each option sets, and the errors.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  ParseResult result;
  Options options;
  std::string error;
  bool usage;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "maildig-search");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Parsed p{};
  p.result = parseOptions(static_cast<int>(args.size()), argv.data(), &p.options, &p.error, &p.usage);
  return p;
}

TEST(Options, TheOneFileFormStaysAsItWas) {
  const Parsed p = parse({"-c", "conf.msg", "cat&dog  "});
  ASSERT_EQ(p.result, PARSE_RUN) << p.error;
  EXPECT_EQ(p.options.output, OUTPUT_COUNT);
  EXPECT_TRUE(p.options.haveFile);
  EXPECT_EQ(p.options.file, "conf.msg");
  EXPECT_EQ(p.options.expression, "cat&dog");
  // The options end at FILE: what follows it is the expression, whatever it looks like.
  const Parsed dash = parse({"conf.msg", "-c"});
  ASSERT_EQ(dash.result, PARSE_RUN);
  EXPECT_EQ(dash.options.expression, "-c");
  EXPECT_EQ(dash.options.output, OUTPUT_LIST);
  EXPECT_EQ(parse({"--", "-f", "x"}).options.file, "-f");
}

TEST(Options, WholeBaseFiltersAndOutputs) {
  const Parsed p = parse({"-C", "mail", "--board", "RetroNet_BBS", "--board=starport", "--conference", "G\xC3\xA9n",
                          "-j", "3", "--from", "bob", "--to=Sue", "--subject", "\xCF\x80", "--since", "1994-02-01",
                          "--until", "12-31-94", "--json", "-p", "lighthouse"});
  ASSERT_EQ(p.result, PARSE_RUN) << p.error;
  const Options& o = p.options;
  EXPECT_EQ(o.directory, "mail");
  EXPECT_EQ(o.boards, (std::vector<std::string>{"RetroNet_BBS", "starport"}));
  EXPECT_EQ(o.conferences, (std::vector<std::string>{"G\x82n"}));  // names in code page 437
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.from, "bob");
  EXPECT_EQ(o.to, "Sue");
  EXPECT_EQ(o.subject, "\xE3");
  EXPECT_EQ(o.since, 19940201);
  EXPECT_EQ(o.until, 19941231);
  EXPECT_EQ(o.output, OUTPUT_JSON);
  EXPECT_TRUE(o.jsonText);
  EXPECT_FALSE(o.haveFile);
  EXPECT_EQ(o.expression, "lighthouse");

  // A header filter alone searches the whole base with the empty expression.
  const Parsed filterOnly = parse({"--from", "bob"});
  ASSERT_EQ(filterOnly.result, PARSE_RUN) << filterOnly.error;
  EXPECT_TRUE(filterOnly.options.fromGiven);
  EXPECT_EQ(filterOnly.options.expression, "");
  EXPECT_TRUE(parse({"--subject="}).options.subjectGiven);  // an empty filter is still a filter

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
    const Parsed mode = parse(m.args);
    ASSERT_EQ(mode.result, PARSE_RUN) << m.args[0] << ": " << mode.error;
    EXPECT_EQ(mode.options.output, m.output) << m.args[0];
    EXPECT_EQ(mode.options.color, m.color) << m.args[0];
  }
  EXPECT_TRUE(parse({"-i", "x"}).options.ignoreCase);
  EXPECT_EQ(parse({"--help", "-q"}).result, PARSE_HELP);
  EXPECT_EQ(parse({"--version"}).result, PARSE_VERSION);
}

TEST(Options, Errors) {
  const struct {
    std::vector<std::string> args;
    const char* error;
    bool usage;
  } cases[] = {
      {{}, "give an EXPRESSION or a header filter (an empty EXPRESSION matches every message)", true},
      {{"-c", "--board", "x"}, "give an EXPRESSION or a header filter (an empty EXPRESSION matches every message)", true},
      {{"a", "b", "c"}, "too many arguments", true},
      {{"-x", "f", "e"}, "-x: unknown option", true},
      {{"-cx", "f", "e"}, "-x: unknown option", true},
      {{"--frobnicate", "e"}, "--frobnicate: unknown option", true},
      {{"--co", "e"}, "--co: unknown option", true},  // count, conference or colour
      {{"--from"}, "--from: needs an argument", true},
      {{"--jobs"}, "--jobs: needs an argument", true},
      {{"-j"}, "-j: needs an argument", true},
      {{"-j", "0", "e"}, "-j: 0: not a number of jobs from 1 to 1024", false},
      {{"--jobs=2x", "e"}, "--jobs: 2x: not a number of jobs from 1 to 1024", false},
      {{"--since", "1994-02-30", "e"}, "--since: 1994-02-30: not a date (YYYY-MM-DD or MM-DD-YY)", false},
      {{"--until=94-12-31", "e"}, "--until: 94-12-31: not a date (YYYY-MM-DD or MM-DD-YY)", false},
      {{"--color=sometimes", "e"}, "--color: sometimes: not never, auto or always", false},
      {{"--from", "\xE2\x82\xAC", "e"}, "--from: holds a character outside code page 437", false},
      {{"e\xE2\x82\xAC"}, "the expression holds a character outside code page 437", false},
      {{std::string(64, 'x')}, "the expression is longer than the 63 characters of the search field", false},
      {{"-c", "-l", "e"}, "-c, -l, -p, --mbox and --json choose different outputs; give one (or -p with --json)", true},
      {{"-p", "--mbox", "e"}, "-c, -l, -p, --mbox and --json choose different outputs; give one (or -p with --json)", true},
      {{"--board", "B", "f", "e"}, "--board and --conference choose among the conferences of config.qwk, not in FILE", true},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.result, PARSE_ERROR) << c.error;
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.usage, c.usage) << c.error;
  }
  // 63 characters and trailing blanks fit the search field.
  EXPECT_EQ(parse({std::string(63, 'x') + "   "}).result, PARSE_RUN);
}

TEST(Options, HelpNamesEveryOption) {
  for (const char* option : {"-c", "-l", "-p", "-i", "-C", "-j", "--count", "--files-with-matches", "--print",
                             "--ignore-case", "--directory", "--jobs", "--board", "--conference", "--from", "--to",
                             "--subject", "--since", "--until", "--mbox", "--json", "--color", "--help", "--version"})
    EXPECT_NE(std::string(HELP).find(option), std::string::npos) << option;
}

}  // namespace
