// Test support: what a call writes to standard error, caught in memory, for the tests and fuzz targets
// of the command lines (getopt_long writes its messages there itself).
#pragma once

#include <functional>
#include <string>

std::string stderrOf(const std::function<void()>& call);
