/*
 * Turns a map of named start options into calls on a controller's setters, and compares the option
 * words asked for with those a load produced. ApplyStartOptions walks the map twice, named fields
 * first and raw words second, and stops at the first entry it refuses; setters called before that
 * are not undone.
 */
#include "sim/board/start_options.h"

#include "common/text_case.h"

namespace sim {

bool ApplyStartOptions(const std::map<std::string, std::uint32_t> &options, const StartOptionSetters &setters,
                       std::string &problem) {
  for (const auto &[name, value] : options) {
    if (name.starts_with("raw.")) continue;
    if (name == "rdp") {
      if (value >= setters.levels) {
        problem = "option rdp must be a level from 0 to " + std::to_string(setters.levels - 1);
        return false;
      }
      setters.rdp(value);
    } else if (name == "wrp") {
      // Shifting a 32-bit value by 32 is undefined, hence the size test first. With 8 units, 0xFF
      // passes and 0x100 >> 8 leaves 1, which is refused.
      if (setters.wrpUnits < 32 && (value >> setters.wrpUnits) != 0) {
        problem = "option wrp names a unit the device does not have";
        return false;
      }
      if (setters.protectAll) {
        if (!setters.protectAll(value, problem)) return false;
      } else {
        // The mask names at most 32 units, however many the device has.
        for (unsigned n = 0; n < setters.wrpUnits && n < 32; ++n) {
          if ((value >> n) & 1u) setters.protect(n);
        }
      }
    } else {
      problem = "the device has no option '" + name + "'";
      return false;
    }
  }
  // The map is in name order, which puts raw.* before rdp and wrp, so one pass would let the named
  // fields come after the raw words.
  for (const auto &[name, value] : options) {
    if (!name.starts_with("raw.")) continue;
    const std::string word = name.substr(4);
    std::size_t index = 0;
    while (index < setters.rawNames.size() && !EqualsNoCase(word, setters.rawNames[index])) ++index;
    if (index == setters.rawNames.size()) {
      problem = "the device has no option word '" + word + "'";
      return false;
    }
    if (!setters.raw(index, value, problem)) return false;
  }
  return true;
}

bool StartOptionsTaken(const std::vector<std::string> &wordNames, const std::vector<std::uint32_t> &asked,
                       const std::vector<std::uint32_t> &loaded, std::string &problem) {
  for (std::size_t i = 0; i < asked.size(); ++i) {
    // A loaded list shorter than the one asked for counts as a mismatch; extra loaded words are
    // ignored.
    if (i >= loaded.size() || loaded[i] != asked[i]) {
      problem = "the option word '" + wordNames[i] + "' cannot be set on this board";
      return false;
    }
  }
  return true;
}

}  // namespace sim
