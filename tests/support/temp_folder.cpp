/*
 * Lets mkdtemp write a unique name into the pattern before keeping it, and ignores errors when
 * deleting the tree.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dravil-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
