// Core types: architecture profile, CPUID and the names configurations use.
#include "sim/board/device_model.h"

namespace sim {

bool IsArmv6m(CoreType type) { return type == CoreType::kM0 || type == CoreType::kM0Plus; }

std::uint32_t CpuidOf(CoreType type) {
  switch (type) {
    case CoreType::kM0: return 0x410CC200u;
    case CoreType::kM0Plus: return 0x410CC601u;
    case CoreType::kM3: return 0x412FC231u;
    case CoreType::kM4: return 0x410FC241u;
    case CoreType::kM7: return 0x411FC270u;
  }
  // Reached only by a value outside the enumerators above, each of which returns its own word.
  return 0;
}

bool ParseCoreType(const std::string &text, CoreType &out) {
  static const struct {
    const char *name;
    CoreType type;
  } kNames[] = {{"M0", CoreType::kM0},
                {"M0+", CoreType::kM0Plus},
                {"M3", CoreType::kM3},
                {"M4", CoreType::kM4},
                {"M7", CoreType::kM7}};
  for (const auto &entry : kNames) {
    // The whole text has to match, case included: "M0+" is not taken for "M0", and "m4" fails.
    if (text == entry.name) {
      out = entry.type;
      return true;
    }
  }
  // out keeps what it held, so the result has to be checked before out is used.
  return false;
}

}  // namespace sim
