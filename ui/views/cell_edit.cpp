#include "ui/views/cell_edit.h"

#include <cctype>

std::optional<std::uint64_t> ParseHexValue(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool any = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    const std::uint64_t digit = c <= '9' ? c - '0' : c - 'a' + 10;
    value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | digit;
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

CellValue CheckCellValue(const std::string &text, int width, bool noDigitsIsZero) {
  static const char kByteRange[] = "Value must be between 0x00 and 0xFF !";
  static const char kHalfRange[] = "Value must be between 0x0000 and 0xFFFF !";
  static const char kWordRange[] = "Value must be between 0x00000000 and 0xFFFFFFFF !";
  std::optional<std::uint64_t> parsed = ParseHexValue(text);
  if (!parsed) {
    if (!noDigitsIsZero) return {false, 0, kByteRange};
    parsed = 0;
  }
  if (width == 1 && *parsed > 0xFF) return {false, 0, kByteRange};
  if (width == 2 && *parsed > 0xFFFF) return {false, 0, kHalfRange};
  if (*parsed > 0xFFFFFFFF) return {false, 0, kWordRange};
  return {true, static_cast<std::uint32_t>(*parsed), ""};
}

bool FitsInBytes(std::uint32_t value, std::uint32_t count) {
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
