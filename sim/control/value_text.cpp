/*
 * Small parsers and formatters for the simulator's text values. The parsers report success as a
 * bool and write their result just on success, and they accept a text only as a whole, so trailing
 * characters make it invalid. Trim and SplitWords return views into the caller's text, which must
 * outlive them.
 */
#include "sim/control/value_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/text_case.h"

namespace sim {

namespace {

// A fixed list instead of std::isspace, so the result does not depend on the locale or on the sign
// of char.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A lone "0x" is too short for the prefix test, so it is read as decimal and rejected at the x.
// Signs are refused because from_chars accepts none for unsigned types, a value too large for 64
// bits comes back as an error in ec, and "010" is ten, not octal.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t &out) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return false;
  out = value;
  return true;
}

bool ParseDecimal(std::string_view text, double &out) {
  // from_chars would also take "inf", "nan" and exponents; a value here is digits and a point.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point: "3.", ".5" and "3.30" pass, while
  // "." and "-1" do not.
  if (digits == 0 || i != text.size()) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool ParseSwitch(std::string_view text, bool &out) {
  if (text == "0" || text == "1") {
    out = text == "1";
    return true;
  }
  return false;
}

// The length limit is 64 characters. The cast matters because isalnum is undefined for negative
// values, which a plain char can hold for bytes above 0x7F.
bool IsName(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave i at start, and this test keeps them from adding an empty word.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  // digits is a minimum width padded with zeros: Hex(0x1F, 4) gives "0x001F", and width 0 prints
  // as many digits as the value needs.
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace sim
