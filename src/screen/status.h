// The texts of the status indexes (base/statusindex.h): every operation that can fail returns an index
// into statusTexts, and the same table holds the one-line help of each form field.
#pragma once

#include <cstdint>

#include "base/statusindex.h"

extern const char* const statusTexts[STATUS_COUNT];
