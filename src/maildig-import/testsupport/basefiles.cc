// Telling the import's bookkeeping from the base.
#include "testsupport/basefiles.h"

#include "keystore.h"

bool isBookkeeping(const std::string& name) { return name.ends_with(".tmp") || name.starts_with(STORE_NAME); }

Snapshot baseFiles(Snapshot files) {
  std::erase_if(files, [](const auto& file) { return isBookkeeping(file.first); });
  return files;
}
