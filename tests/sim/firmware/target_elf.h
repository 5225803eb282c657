// Just enough of a little-endian ELF32 reader to check the cross-built target programs: the loaded
// bytes, the code ranges its mapping symbols mark, and the architecture the linker recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ElfLoad {
  std::uint32_t address = 0;  // physical (load) address
  std::vector<std::uint8_t> bytes;
};

struct ElfCode {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;  // Thumb code only: literal pools and tables are left out
};

struct TargetElf {
  std::vector<ElfLoad> loads;
  std::vector<ElfCode> code;
  int cpuArch = -1;  // the build attribute Tag_CPU_arch; -1 when absent
};

// Reads path into out; on failure returns false and says why in error.
bool ReadTargetElf(const std::string &path, TargetElf &out, std::string &error);
