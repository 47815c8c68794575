// Reading a command line with standard error caught in memory.
#include "testsupport/parseline.h"

#include "base/testsupport/stderrcapture.h"

ParsedLine parseLine(std::vector<std::string> args) {
  args.insert(args.begin(), "maildig-search");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ParsedLine p{};
  p.told = stderrOf([&] {
    p.result = parseOptions(static_cast<int>(args.size()), argv.data(), &p.options, &p.error, &p.usage);
  });
  return p;
}
