#include "sim/board/start_options.h"

#include <string_view>

#include "common/text_case.h"

namespace sim {

namespace {

// An RDP byte of each level: 0xAA level 0, 0xCC level 2, and for level 1 one of the many others.
constexpr std::uint8_t kRdpOfLevel[3] = {0xAA, 0x55, 0xCC};
constexpr std::string_view kRaw = "raw.";

}  // namespace

bool ParseStartOptions(const std::map<std::string, std::uint32_t> &options, const std::vector<std::string> &wordNames,
                       ParsedStartOptions &start, std::string &problem) {
  start = ParsedStartOptions{};
  for (const auto &[name, value] : options) {
    if (name == "rdp") {
      if (value > 2) {
        problem = "option rdp must be a level from 0 to 2";
        return false;
      }
      start.rdp = kRdpOfLevel[value];
    } else if (name == "wrp") {
      start.wrp = value;
    } else if (name.starts_with(kRaw)) {
      const std::string word = name.substr(kRaw.size());
      std::size_t index = 0;
      while (index < wordNames.size() && !EqualsNoCase(word, wordNames[index])) ++index;
      if (index == wordNames.size()) {
        problem = "the device has no option word '" + word + "'";
        return false;
      }
      start.raw.emplace_back(index, value);
    } else {
      problem = "the device has no option '" + name + "'";
      return false;
    }
  }
  return true;
}

bool StartOptionsTaken(const std::vector<std::string> &wordNames, const std::vector<std::uint32_t> &asked,
                       const std::vector<std::uint32_t> &loaded, std::string &problem) {
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (i >= loaded.size() || loaded[i] != asked[i]) {
      problem = "the option word '" + wordNames[i] + "' cannot be set on this board";
      return false;
    }
  }
  return true;
}

}  // namespace sim
