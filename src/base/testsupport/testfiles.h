// The files of a directory as the import's tests and fuzz target look at them: whole, and all at once.
#pragma once

#include <map>
#include <string>

bool fileExists(const std::string& path);
// The bytes of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Every regular file under a directory by its path relative to it, with its bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& directory);
