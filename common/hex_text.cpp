/*
 * Filters text in one pass into a new string.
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
      // The size counts kept characters only, so " 0x1F" gives "0x1F".
      out += c;
    }
  }
  return out;
}
