/*
 * Maps a log kind number to its colours, caption and icon, and builds the stamped text of a log
 * line; neither function keeps state, and the caller supplies the time.
 */
#include "common/log_line.h"

namespace {

constexpr char kContinuation[] = "\n                  ";  // lines up under the text, after the time stamp

}  // namespace

LogKindStyle StyleOfLogKind(int kind) {
  switch (kind) {
    case 1: return {false, 0, 69, 255, "Information", BoxIcon::kInformation};
    case 2: return {false, 69, 139, 0, "Information", BoxIcon::kInformation};
    case 3: return {false, 160, 32, 240, "Information", BoxIcon::kInformation};
    case 4: return {false, 255, 127, 80, "Warning", BoxIcon::kWarning};
    case 5: return {false, 255, 10, 10, "Error", BoxIcon::kError};
    case 6: return {false, 238, 130, 238, "Error", BoxIcon::kError};
    default: return {true, 0, 0, 0, "Information", BoxIcon::kInformation};
  }
}

std::string BuildLogLine(std::string_view text, const std::tm &localTime) {
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%H:%M:%S : ", &localTime);
  // strftime returns the length without the terminator, so exactly the stamp is copied. At
  // 09:05:07 the text "ok" gives "09:05:07 : ok" and a line feed.
  std::string line(stamp, n);
  line.reserve(n + text.size() + 1);
  for (char c : text) {
    if (c == '\n') {
      line += kContinuation;
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}
