// The reading side of files as packets are read: whole-file reads, opening without following links,
// DOS paths looked up as the program looks them up, trees removed, and errno as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "what: the text of errno"; the one place where errno becomes words.
std::string systemProblem(std::string_view what);

enum class ReadStatus { READ, MISSING, FAILED };

// Opens a regular file for reading (a symbolic link is refused when noFollow), with its size. MISSING
// when there is no such file; FAILED, with `problem` set, when it cannot be opened or is no regular file.
ReadStatus openForReading(const std::string& path, bool noFollow, int& fd, uint64_t& size, std::string& problem);

// Reads a whole regular file of at most `limit` bytes. MISSING when there is no such file; FAILED, with
// `problem` set, when it cannot be read or is larger.
ReadStatus readWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& problem);

// Removes a directory tree; symbolic links in it are removed, never followed.
void removeTree(const std::string& path);

// The path on this file system of a DOS path in `directory` ("." for the current one), as the program
// resolves it when it opens the file (resolveDosPath): what the import writes there, the program reads.
std::string dosPathOnDisk(const std::string& directory, const std::string& dosPath);
