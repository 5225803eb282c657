// Names compared and lower-cased without regard to the case of ASCII letters, whatever the locale:
// settings names, file extensions, the simulator's keywords. Other bytes are left as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char LowerCaseChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerCaseChar(a[i]) != LowerCaseChar(b[i])) return false;
  return true;
}

inline std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = LowerCaseChar(c);
  return out;
}
