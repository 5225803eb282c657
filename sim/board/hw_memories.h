// The memories of one board as host buffers: every memory of its device model (the flash at the
// board's size), the factory words, the demo application, and the non-volatile content kept in
// the board's state folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/bus.h"
#include "sim/board/device_model.h"

namespace sim {

class BoardMemories {
 public:
  // The bytes RAM holds after power-on: never zero, so that code relying on cleared RAM fails.
  static constexpr std::uint8_t kPowerOnFill = 0xA5;
  // Factory words outside any memory sit in read-only pages of this size (the engines' page).
  static constexpr std::uint32_t kFactoryPageSize = 0x400;

  struct Memory {
    MemorySpec spec;       // base and kind as mapped; size as built for this board
    std::uint8_t *data = nullptr;
    std::uint32_t size = 0;
    bool owned = false;    // false: an alias onto another memory's buffer
  };

  // Reads the state folder; problems with its files are reported on standard error and leave
  // the memory concerned fresh.
  BoardMemories(const DeviceModel &model, const BoardOptions &options, bool armv6m);
  ~BoardMemories();
  BoardMemories(const BoardMemories &) = delete;
  BoardMemories &operator=(const BoardMemories &) = delete;

  // Factory pages first, then the memories in model order, so that a memory wins over a page. A
  // flash or option memory named in controllers is written through that controller.
  void AddTo(Bus &bus, const std::map<std::string, MmioDevice *> &controllers = {});
  void PowerOn();
  void Save() const;

  const Memory *Find(const std::string &name) const;
  // Whether the named memory's content came from the state folder.
  bool Restored(const std::string &name) const { return restored_.count(name) != 0; }
  // The base address of the named memory; 0 when the board has none.
  std::uint32_t BaseOf(const std::string &name) const {
    const Memory *memory = Find(name);
    return memory ? memory->spec.base : 0;
  }
  // The host bytes of [address, address + size) inside one memory; null where none holds them.
  std::uint8_t *Bytes(std::uint32_t address, std::uint32_t size) const;
  // The same, also in the read-only pages of the factory words outside any memory.
  const std::uint8_t *FactoryBytes(std::uint32_t address, std::uint32_t size) const;
  const std::vector<Memory> &All() const { return memories_; }

 private:
  struct Buffer;
  std::uint8_t *Allocate(std::uint32_t size, std::uint8_t fill);
  void PlaceFactoryWord(const FactoryWord &word);
  void LoadDemo(bool armv6m);

  const DeviceModel &model_;
  BoardOptions options_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<Memory> memories_;
  std::vector<Memory> factoryPages_;
  std::set<std::string> restored_;
};

// The factory words of a board: the model's, the flash-size register for the board's flash, and
// the board's own overrides.
std::vector<FactoryWord> BoardFactoryWords(const DeviceModel &model, const BoardOptions &options);

}  // namespace sim
