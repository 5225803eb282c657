// The options a fresh board starts with, taken apart for a group's controller: the read-out
// level and the write-protected units by name, then the raw option words, so that a raw word
// given beside the named fields is taken as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct StartOptionSetters {
  unsigned levels = 3;                           // rdp takes 0 to levels - 1
  std::function<void(unsigned level)> rdp;
  unsigned wrpUnits = 32;                        // wrp bit n names unit n
  std::function<void(unsigned unit)> protect;    // called for each unit wrp names
  // In place of protect, where the units must be taken together (an area): false with the problem.
  std::function<bool(std::uint32_t mask, std::string &problem)> protectAll;
  std::vector<std::string> rawNames;             // the option words, compared without regard to case
  // Sets the word of that index; false with the problem for a value it cannot hold.
  std::function<bool(std::size_t index, std::uint32_t value, std::string &problem)> raw;
};

// False with the problem for a name or value the device does not have.
bool ApplyStartOptions(const std::map<std::string, std::uint32_t> &options, const StartOptionSetters &setters,
                       std::string &problem);

// The names of a controller's option registers, each a record with a name.
template <typename Registers>
std::vector<std::string> WordNames(const Registers &registers) {
  std::vector<std::string> names;
  for (const auto &reg : registers) names.push_back(reg.name);
  return names;
}

// Whether the load took each word as asked; false naming the first one the board could not hold.
bool StartOptionsTaken(const std::vector<std::string> &wordNames, const std::vector<std::uint32_t> &asked,
                       const std::vector<std::uint32_t> &loaded, std::string &problem);

}  // namespace sim
