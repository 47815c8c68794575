// getopt_long read plainly.
#include "plaingetopt.h"

#include <cstring>

namespace {

// Sorts arguments into operands and options in one pass. plainGetopt looks at how an argument
// begins and hands its index by reference to readLong or readLetters, which move it past the
// option and a value taken from the next argument. They end in refuse, which leaves a message, or
// in take, which calls apply; either can set line.stopped, and the loops then read no further.
// Reading refers to the caller's table, arguments and callback, so it must not outlive them.
// splitArguments makes the argument list from raw bytes.
struct Reading {
  const PlainOptionTable& table;
  const std::vector<std::string>& args;
  const PlainApply& apply;
  PlainCommandLine line;

  void refuse(const std::string& what) {
    line.told = std::string(table.program) + ": " + what + "\n";
    line.stopped = true;
  }
  void take(char key, const std::string& name, const std::string* value) {
    if (!apply(key, name, value)) line.stopped = true;
  }

  // "--" and the body after it, at args[at]; at moves past what the option took.
  void readLong(size_t& at) {
    const std::string body = args[at].substr(2);
    const size_t equals = body.find('=');
    const std::string written = body.substr(0, equals);
    const PlainLongOption* const longs = table.longs;
    const PlainLongOption* chosen = nullptr;
    // A whole name wins over names it merely begins: with "file" and "filename" in the table,
    // "--file" is not ambiguous.
    for (size_t i = 0; i < table.longCount; i++)
      if (written == longs[i].name) chosen = &longs[i];
    if (chosen == nullptr) {
      std::vector<const PlainLongOption*> begun;
      for (size_t i = 0; i < table.longCount; i++)
        if (std::string(longs[i].name).starts_with(written)) begun.push_back(&longs[i]);
      if (begun.empty()) return refuse("unrecognized option '--" + body + "'");
      std::string others;
      // Names that share the first one's key are the same option, so they cause no ambiguity and
      // the first in the table is taken.
      for (const PlainLongOption* option : begun)
        if (option->key != begun[0]->key) others += std::string(" '--") + option->name + "'";
      if (!others.empty())
        return refuse("option '--" + body + "' is ambiguous; possibilities: '--" + begun[0]->name + "'" + others);
      chosen = begun[0];
    }
    const std::string name = std::string("--") + chosen->name;
    // From here at is the next argument, so at == args.size() below means that no value is left to
    // take.
    at++;
    // "--name=" passes an empty value, not nullptr, and so satisfies an option that needs one.
    if (equals != std::string::npos) {
      if (chosen->takes == TAKES_NONE) return refuse("option '" + name + "' doesn't allow an argument");
      const std::string value = body.substr(equals + 1);
      return take(chosen->key, name, &value);
    }
    // A TAKES_MAYBE option without "=" gets nullptr, and the next argument stays for the main loop
    // to read.
    if (chosen->takes != TAKES_ONE) return take(chosen->key, name, nullptr);
    if (at == args.size()) return refuse("option '" + name + "' requires an argument");
    take(chosen->key, name, &args[at++]);
  }

  // A cluster of letters at args[at]; at moves past it and what its last option took.
  void readLetters(size_t& at) {
    const std::string& cluster = args[at++];
    for (size_t i = 1; i < cluster.size() && !line.stopped; i++) {
      const char letter = cluster[i];
      const std::string name = std::string("-") + letter;
      // strchr would find a NUL at the end of the list, so letters must not be NUL; arguments from
      // splitArguments hold none.
      if (strchr(table.letters, letter) == nullptr) return refuse(std::string("invalid option -- '") + letter + "'");
      if (strchr(table.lettersWithValue, letter) == nullptr) {
        take(letter, name, nullptr);
        continue;
      }
      // What is left of the cluster is the value: if o takes one and v does not, "-vofile" is v,
      // then o with "file".
      if (i + 1 < cluster.size()) {
        const std::string value = cluster.substr(i + 1);
        return take(letter, name, &value);
      }
      if (at == args.size()) return refuse(std::string("option requires an argument -- '") + letter + "'");
      return take(letter, name, &args[at++]);
    }
  }
};

}  // namespace

PlainCommandLine plainGetopt(const PlainOptionTable& table, const std::vector<std::string>& args,
                             const PlainApply& apply) {
  Reading r{table, args, apply, {}};
  size_t at = 0;
  while (at < args.size() && !r.line.stopped) {
    const std::string& arg = args[at];
    if (arg == "--") {
      r.line.operands.insert(r.line.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
      break;
    }
    // An empty argument and a lone "-" are operands.
    if (arg.size() < 2 || arg[0] != '-') {
      r.line.operands.push_back(args[at++]);
    } else if (arg[1] == '-') {
      r.readLong(at);
    } else {
      r.readLetters(at);
    }
  }
  return r.line;
}

std::vector<std::string> splitArguments(const uint8_t* data, size_t size, size_t most) {
  std::vector<std::string> args;
  const auto* text = reinterpret_cast<const char*>(data);
  // An input that ends in a NUL yields an empty last argument: "a" and a NUL give "a" and "".
  // Empty input gives one empty argument, unless most is 0.
  for (size_t at = 0; args.size() < most;) {
    const void* nul = memchr(text + at, '\0', size - at);
    const size_t end = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    args.emplace_back(text + at, end - at);
    if (nul == nullptr) break;
    at = end + 1;
  }
  return args;
}
