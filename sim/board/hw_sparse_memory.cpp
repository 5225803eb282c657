/*
 * Keeps a large byte memory as a map from page offset to page bytes, where an absent page reads as
 * the erased value. Writes create pages on demand, and a range erase drops those left wholly
 * erased. Saving writes the held pages out as fixed-size records, and loading replaces the map
 * with the records of a file.
 */
#include "sim/board/hw_sparse_memory.h"

#include <algorithm>

#include "common/little_endian.h"

namespace sim {

namespace {

constexpr std::size_t kCountsSize = 8;  // page size, page count
constexpr std::size_t kRecordSize = 4 + SparseMemory::kPageSize;

}  // namespace

std::uint8_t SparseMemory::Get(std::uint32_t address) const {
  const auto it = pages_.find(address & ~(kPageSize - 1));
  return it == pages_.end() ? erased_ : it->second[address & (kPageSize - 1)];
}

// A store past the end is dropped, so Get, which has no bounds check, finds no page there and
// returns the erased value.
void SparseMemory::Set(std::uint32_t address, std::uint8_t value) {
  if (address >= size_) return;
  const std::uint32_t page = address & ~(kPageSize - 1);
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    // Writing the erased value to an absent page changes nothing, so no page is allocated.
    if (value == erased_) return;
    it = pages_.emplace(page, std::vector<std::uint8_t>(kPageSize, erased_)).first;
  }
  // A page whose bytes are all set back to erased here stays held until Erase, Clear or Load
  // removes it.
  it->second[address & (kPageSize - 1)] = value;
}

void SparseMemory::Erase(std::uint32_t begin, std::uint32_t end) {
  end = std::min(end, size_);
  // Starts at the page holding begin. Erasing 0x1800 to 0x3000 fills the upper half of page 0x1000
  // and all of page 0x2000, which is then released.
  for (auto it = pages_.lower_bound(begin & ~(kPageSize - 1)); it != pages_.end() && it->first < end;) {
    const std::uint32_t from = std::max(begin, it->first), to = std::min<std::uint64_t>(end, it->first + kPageSize);
    std::fill(it->second.begin() + (from - it->first), it->second.begin() + (to - it->first), erased_);
    if (std::all_of(it->second.begin(), it->second.end(), [this](std::uint8_t b) { return b == erased_; })) {
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
}

StateLoad SparseMemory::Load(const std::filesystem::path &path, std::string &why) {
  pages_.clear();
  std::vector<std::uint8_t> content;
  const StateLoad load = LoadStateFileAnySize(path, content, why);
  if (load != StateLoad::kLoaded) return load;
  if (content.size() < kCountsSize || LoadLe32(content.data()) != kPageSize) {
    why = "does not hold pages of this memory";
    return StateLoad::kDamaged;
  }
  const std::uint32_t count = LoadLe32(content.data() + 4);
  // The 64-bit product keeps a huge count from wrapping to a matching size. Two pages need 8 + 2 *
  // 4100 = 8208 bytes.
  if (content.size() != kCountsSize + std::uint64_t{count} * kRecordSize) {
    why = "holds a page count that does not match its content";
    return StateLoad::kDamaged;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t *record = content.data() + kCountsSize + std::size_t{i} * kRecordSize;
    const std::uint32_t page = LoadLe32(record);
    if (page % kPageSize != 0 || page >= size_ || pages_.count(page) != 0) {
      // Records before the bad one are already in the map, so they are dropped too.
      pages_.clear();
      why = "holds a page outside the memory";
      return StateLoad::kDamaged;
    }
    pages_.emplace(page, std::vector<std::uint8_t>(record + 4, record + kRecordSize));
  }
  return StateLoad::kLoaded;
}

bool SparseMemory::Save(const std::filesystem::path &path, std::string &why) const {
  std::vector<std::uint8_t> content(kCountsSize + pages_.size() * kRecordSize);
  StoreLe32(content.data(), kPageSize);
  StoreLe32(content.data() + 4, std::uint32_t(pages_.size()));
  std::uint8_t *record = content.data() + kCountsSize;
  for (const auto &[page, bytes] : pages_) {
    StoreLe32(record, page);
    std::copy(bytes.begin(), bytes.end(), record + 4);
    record += kRecordSize;
  }
  return SaveStateFile(path, content.data(), content.size(), why);
}

}  // namespace sim
