// Opening the files that a DOS-era configuration names: backslashes are directory separators, and a
// name that does not exist as written is looked up without regard to letter case.
#pragma once

// Opens the regular file at path for reading raw bytes; returns the descriptor, or -1 when there is no
// such regular file (a directory counts as missing). Allocates nothing; threads may call it side by side.
int openDosPath(const char* path);

// Opens the regular file at exactly this path (no DOS rules, no lookup without regard to case); -1 when
// it is missing or is anything but a regular file.
int openRegularFile(const char* path);
