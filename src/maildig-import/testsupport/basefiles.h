// The files of a base apart from the import's own bookkeeping, without the test framework, so that a
// fuzz target can judge them too.
#pragma once

#include <string>

#include "base/testsupport/testfiles.h"

// Whether a file is the import's own bookkeeping rather than a part of the base: a file written aside
// or the store. The tests judge these by what the next import does.
bool isBookkeeping(const std::string& name);
// The snapshot's files of the base alone.
Snapshot baseFiles(Snapshot files);
