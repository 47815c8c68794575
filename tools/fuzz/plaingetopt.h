// What the fuzz targets of the command lines share: the fuzz input as arguments, and a plain reading of
// a command line as getopt_long documents it, for their models: letters in clusters, an option's
// argument attached or in the next argument, long options by their names or by a part that names one
// option, "--name=value", options anywhere among the operands and "--" ending them, with getopt_long's
// own messages for what it refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum PlainTakes { TAKES_NONE, TAKES_ONE, TAKES_MAYBE };

struct PlainLongOption {
  const char* name;
  PlainTakes takes;
  char key;  // the short letter, or a letter of the model's own for a long-only option
};

// The long options in the program's order, which getopt_long's list of possibilities follows; two names
// with one key are one option under two names.
struct PlainOptionTable {
  const char* program;  // as getopt_long's messages name it
  const PlainLongOption* longs;
  size_t longCount;
  const char* letters;           // the short options
  const char* lettersWithValue;  // those of them that take an argument
};

// An option read, under the name the user wrote (the letter, or the long option's whole name), with
// its argument or nullptr; false when the program stops reading there.
using PlainApply = std::function<bool(char key, const std::string& name, const std::string* value)>;

struct PlainCommandLine {
  std::vector<std::string> operands;  // in their order, once the options were all read
  std::string told;                   // getopt_long's message, "program: ...\n", when it refused one
  bool stopped = false;               // an option was refused or apply stopped the reading
};

PlainCommandLine plainGetopt(const PlainOptionTable& table, const std::vector<std::string>& args,
                             const PlainApply& apply);

// The input as arguments, each ended by a NUL; the bytes after the last NUL are one argument more.
// At most `most` of them.
std::vector<std::string> splitArguments(const uint8_t* data, size_t size, size_t most);
