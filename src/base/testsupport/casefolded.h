// Test support: letter case folded by the Unicode letters that code page 437 shows, a plain reading
// apart from the searches' own table (base/cp437.h) for the tests to hold them to.
#pragma once

#include <string>

// The bytes with every letter in its small form: a capital whose small letter the code page also has
// becomes that small letter.
std::string caseFolded(const std::string& bytes);
