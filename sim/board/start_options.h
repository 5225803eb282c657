// The option values a fresh board starts with, as its configuration gives them: the read-out
// protection level, the write-protected units, and raw option words by the names the device's
// controller shows them under. Each group's controller puts them into its own option memories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct ParsedStartOptions {
  std::optional<std::uint8_t> rdp;   // the RDP byte of the level asked for
  std::optional<std::uint32_t> wrp;  // bit n write-protects unit n
  // Raw words, applied after the named fields: the index into the word names, the value.
  std::vector<std::pair<std::size_t, std::uint32_t>> raw;
};

// The names of a controller's option registers, each a record with a name.
template <typename Registers>
std::vector<std::string> WordNames(const Registers &registers) {
  std::vector<std::string> names;
  for (const auto &reg : registers) names.push_back(reg.name);
  return names;
}

// Sorts options into rdp, wrp and the raw words ("raw.NAME", NAME one of wordNames without regard
// to case); false with the reason for a name or level no device has, or a word this one lacks.
bool ParseStartOptions(const std::map<std::string, std::uint32_t> &options, const std::vector<std::string> &wordNames,
                       ParsedStartOptions &start, std::string &problem);
// Whether the load took each word as asked; false naming the first one the board could not hold.
bool StartOptionsTaken(const std::vector<std::string> &wordNames, const std::vector<std::uint32_t> &asked,
                       const std::vector<std::uint32_t> &loaded, std::string &problem);

}  // namespace sim
