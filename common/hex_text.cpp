/*
 * Filters typed hexadecimal text and, separately, reads it as a number.
 */
#include "common/hex_text.h"

#include <cctype>

std::string CleanHexInput(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      out += c;
    } else if ((c == 'x' || c == 'X') && out.size() == 1) {
      // Position counts kept characters only, so " 0x1G" becomes "0x1".
      out += c;
    }
  }
  return out;
}

std::optional<std::uint64_t> ParseHexValue(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // The prefix is skipped only when a digit follows; "0x" alone reads as 0.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool any = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    const std::uint64_t digit = c <= '9' ? c - '0' : c - 'a' + 10;
    // Sticks at UINT64_MAX once another digit would overflow: 1 followed by sixteen zeros gives
    // that maximum, not 0.
    value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | digit;
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}
