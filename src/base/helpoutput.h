// The answer to --help and --version, which every program gives on standard output with exit status 0,
// as GNU programs do, and where a write that fails is an error like any other.
#pragma once

// Writes first and then second to standard output and flushes it. Returns the exit status: 0, or 2
// after "PROGRAM: standard output: REASON" on standard error when the write failed (a full disk).
int printHelpOutput(const char* program, const char* first, const char* second);
