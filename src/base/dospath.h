// Opening the files that a DOS-era configuration names: backslashes are directory separators, and a
// name that does not exist as written is looked up without regard to letter case.
#pragma once

// Opens the regular file at path for reading raw bytes; returns the descriptor, or -1 when there is no
// such regular file (a directory counts as missing). Allocates nothing; threads may call it side by side.
int openDosPath(const char* path);

// Writes into `out` (room for strlen(path) + 1 bytes: the result is never longer) the path on this file
// system that openDosPath looks at for `path`, relative to the open directory `directory` (AT_FDCWD for
// the current one): one slash for each run of separators, and each component spelled as openDosPath
// looks it up, as written when it exists, else as its match without regard to case. Past a component
// that is missing or no directory the rest stays as written, so that a file made at the path is the one
// that openDosPath opens from then on. Allocates nothing.
void resolveDosPath(int directory, const char* path, char* out);

// Opens the regular file at exactly this path (no DOS rules, no lookup without regard to case); -1 when
// it is missing or is anything but a regular file.
int openRegularFile(const char* path);
