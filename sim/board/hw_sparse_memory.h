// A large memory held as the pages that differ from its erased value: a page never written costs
// no host memory, and its state file keeps only the written pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/board/hw_state_file.h"

namespace sim {

class SparseMemory {
 public:
  static constexpr std::uint32_t kPageSize = 0x1000;

  SparseMemory(std::uint32_t size, std::uint8_t erased) : size_(size), erased_(erased) {}
  std::uint32_t Size() const { return size_; }
  std::uint8_t Erased() const { return erased_; }
  std::size_t PageCount() const { return pages_.size(); }

  std::uint8_t Get(std::uint32_t address) const;
  void Set(std::uint32_t address, std::uint8_t value);
  // Puts [begin, end) back to the erased value, releasing the pages it covers.
  void Erase(std::uint32_t begin, std::uint32_t end);
  void Clear() { pages_.clear(); }

  // The state file: the standard header, then the page size, the page count and each page as its
  // offset and bytes. A damaged file leaves the memory erased, with why set.
  StateLoad Load(const std::filesystem::path &path, std::string &why);
  bool Save(const std::filesystem::path &path, std::string &why) const;

 private:
  std::uint32_t size_;
  std::uint8_t erased_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> pages_;  // page offset -> kPageSize bytes
};

}  // namespace sim
