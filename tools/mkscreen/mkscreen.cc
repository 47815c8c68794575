// mkscreen: builds maildig.scr from the screen template and its colour grid.
// Usage: mkscreen TEMPLATE COLOURS OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "screenimage.h"

namespace {

// Binary mode hands the parsers the file's bytes unchanged. An empty file still counts as read:
// text becomes empty and the parser then reports 0 screen rows.
bool readFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

void report(const char* path, const ParseError& error) {
  std::cerr << "mkscreen: " << path;
  if (error.line > 0) std::cerr << ':' << error.line;
  std::cerr << ": " << error.message << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: mkscreen TEMPLATE COLOURS OUTPUT\n";
    return 2;
  }
  std::string templateText, colourText;
  // The pairs hold pointers because readFile has to fill the two strings declared above, not
  // copies of them.
  for (const auto& [path, text] : {std::pair{argv[1], &templateText}, std::pair{argv[2], &colourText}}) {
    if (!readFile(path, *text)) {
      std::cerr << "mkscreen: cannot read " << path << '\n';
      return 1;
    }
  }
  CellGrid chars, attributes;
  ParseError error;
  if (!parseScreenTemplate(templateText, chars, error)) {
    report(argv[1], error);
    return 1;
  }
  if (!parseColourGrid(colourText, attributes, error)) {
    report(argv[2], error);
    return 1;
  }
  // screenImage indexes both grids without checking their sizes; the two parsers returning true is
  // what guarantees a full 80 by 25 cells in each.
  const std::vector<uint8_t> image = screenImage(chars, attributes);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // Written bytes may still sit in the stream's buffer, so a full disk may show only at the flush.
  // A failed open ends up here too, since the stream stays in its failed state.
  if (!out.flush()) {
    std::cerr << "mkscreen: cannot write " << argv[3] << '\n';
    std::remove(argv[3]);
    return 1;
  }
  return 0;
}
