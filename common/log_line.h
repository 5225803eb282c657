// A log panel line: the time stamp, the text with its continuation lines indented under the text,
// and how each kind of line looks (colour) and which box goes with it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/user_interface.h"

struct LogKindStyle {
  bool defaultColour;  // the panel's own text colour
  std::uint8_t red, green, blue;
  const char *caption;  // of the message box
  BoxIcon icon;
};

// Kinds outside 1..6 look like kind 0.
LogKindStyle StyleOfLogKind(int kind);

// "%H:%M:%S : " of the local time, the text with 18 blanks after every line break, and a line break.
std::string BuildLogLine(std::string_view text, const std::tm &localTime);
