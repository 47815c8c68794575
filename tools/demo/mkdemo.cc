// mkdemo: writes the demo board (config.qwk and the message files) into a directory.
// Usage: mkdemo DIRECTORY
#include <filesystem>
#include <iostream>

#include "demoboard.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mkdemo DIRECTORY\n";
    return 2;
  }
  std::error_code failed;
  std::filesystem::create_directories(argv[1], failed);
  std::string error;
  if (failed || !writeDemoBoard(argv[1], error)) {
    std::cerr << "mkdemo: " << (failed ? "cannot create " + std::string(argv[1]) : error) << '\n';
    return 1;
  }
  return 0;
}
