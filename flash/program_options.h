// The options the program dialog keeps between runs that other commands set too: whether the
// dialog programs an external memory, through which loader, and over which range.
#pragma once

#include <cstdint>
#include <filesystem>

struct ProgramOptions {
  bool externalMode = false;
  std::filesystem::path externalLoader;
  std::uint32_t externalStart = 0;
  std::uint32_t externalSize = 0;
};
