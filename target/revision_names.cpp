#include "target/revision_names.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

bool In(std::uint32_t id, std::initializer_list<std::uint32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Devices whose first revisions are numbered "Rev 1.0".
bool NumberedFirstRevision(std::uint32_t id) {
  return In(id, {0x415, 0x422, 0x438, 0x439, 0x440, 0x442, 0x444, 0x445, 0x446, 0x448, 0x461});
}

bool LetteredRevisionA(std::uint32_t id) {
  return (id >= 0x410 && id <= 0x414) || (id >= 0x416 && id <= 0x419) || id == 0x420 || id == 0x421 ||
         id == 0x425 || (id >= 0x427 && id <= 0x429) || (id >= 0x430 && id <= 0x437) || id == 0x441 ||
         id == 0x447 || id == 0x449 || (id >= 0x450 && id <= 0x452) || id == 0x457 || id == 0x458 ||
         id == 0x462 || id == 0x463 || id == 0x470;
}

bool FlashRevisionPair(std::uint32_t id) { return id == 0x415 || id == 0x461; }

}  // namespace

const char *RevisionName(std::uint32_t revision, std::uint32_t id) {
  switch (revision) {
    case 0x0000:
      if (NumberedFirstRevision(id)) return "Rev 1.0";
      return id == 0x423 ? "Rev Z" : "Rev A";
    case 0x1000:
      if (NumberedFirstRevision(id)) return "Rev 1.0";
      if (id == 0x423) return "Rev Z";
      return LetteredRevisionA(id) ? "Rev A" : "Unknown";
    case 0x1001: return FlashRevisionPair(id) ? "Rev 2" : "Rev Z";
    case 0x1003:
      if (id == 0x413) return "Rev 1.0";
      if (id == 0x414) return "Rev X";
      return FlashRevisionPair(id) ? "Rev 3" : "Rev Y";
    case 0x1007:
      if (id == 0x413) return "Rev 2.0";
      if (FlashRevisionPair(id)) return "Rev 4";
      return id == 0x419 ? "Rev 1.0" : "Unknown";
    case 0x1008: return "Rev Z";
    case 0x100F:
    case 0x1018: return id == 0x429 ? "Rev Z" : "Rev Y";
    case 0x1038:
      if (id == 0x416) return "Rev W";
      return id == 0x429 ? "Rev Y" : "Rev X";
    case 0x1078: return "Rev V";
    case 0x2000: return In(id, {0x415, 0x440, 0x442, 0x444, 0x445, 0x448, 0x461}) ? "Rev 2.0" : "Rev B";
    case 0x2001:
      if (id == 0x411 || id == 0x462) return "Rev Y";
      if (FlashRevisionPair(id)) return "Rev 2.1";
      return id == 0x419 ? "Rev 3" : "Rev Z";
    case 0x2003:
      if (id == 0x410 || id == 0x411) return "Rev X";
      return FlashRevisionPair(id) ? "Rev 2.2" : "Unknown";
    case 0x2007:
      if (id == 0x411) return "Rev 1";
      return FlashRevisionPair(id) ? "Rev 2.3" : "Unknown";
    case 0x2008:
    case 0x200F:
    case 0x2018: return FlashRevisionPair(id) ? "Rev 2.4" : "Rev V";
    case 0x201F: return "Rev 2.0";
    case 0x3000: return "Rev C";
    default: return "Unknown";
  }
}
