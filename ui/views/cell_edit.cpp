#include "ui/views/cell_edit.h"

#include <cctype>

CellValue CheckCellValue(const std::string &text, int width, bool noDigitsIsZero) {
  static const char kByteRange[] = "Value must be between 0x00 and 0xFF !";
  static const char kHalfRange[] = "Value must be between 0x0000 and 0xFFFF !";
  static const char kWordRange[] = "Value must be between 0x00000000 and 0xFFFFFFFF !";
  std::optional<std::uint64_t> parsed = ParseHexValue(text);
  if (!parsed) {
    if (!noDigitsIsZero) return {false, 0, kByteRange};
    parsed = 0;
  }
  // 0x1FF is refused at width 1 but accepted at width 2. Width 4 is limited by the last check
  // alone.
  if (width == 1 && *parsed > 0xFF) return {false, 0, kByteRange};
  if (width == 2 && *parsed > 0xFFFF) return {false, 0, kHalfRange};
  if (*parsed > 0xFFFFFFFF) return {false, 0, kWordRange};
  return {true, static_cast<std::uint32_t>(*parsed), ""};
}

bool FitsInBytes(std::uint32_t value, std::uint32_t count) {
  // A count of 4 is answered first because shifting a 32-bit 1 by 32 is undefined. A count of 2
  // gives the limit 0xFFFF.
  return count >= 4 || value <= (std::uint32_t{1} << (8 * count)) - 1;
}

const char *WritingText(MemoryKind kind) {
  switch (kind) {
    case MemoryKind::kExternal: return "Programming external memory...";
    case MemoryKind::kRam: return "Programming Ram memory...";
    case MemoryKind::kFlash: return "Programming flash memory...";
    case MemoryKind::kOtp: break;
  }
  return "Programming OTP flash memory...";
}
