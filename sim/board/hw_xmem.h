// The external memory controller a board may carry, with the memories behind it: registers at
// HW_XMEM_BASE take commands (read, program, erase, ID), and the memory-mapped memories answer in
// their external windows while the controller enables them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/board_services.h"
#include "sim/board/bus.h"
#include "sim/board/flash_durations.h"
#include "sim/board/flash_model.h"
#include "sim/board/hw_registers.h"
#include "sim/board/hw_sparse_memory.h"

namespace sim {

// How a memory takes data.
enum class XmemKind {
  kNor,     // programs the AND of old and new, erases to 0xFF
  kRam,     // written in place, no erase, cleared by power-on
  kEeprom,  // written in place, no erase
};

struct XmemMemorySpec {
  unsigned device;        // HW_XMEM_* number, also its bit in BoardOptions::externalMemories
  const char *name;       // in configurations and state file names
  XmemKind kind;
  std::uint32_t size;
  std::uint32_t sector;   // erase unit; 0 where the memory has no erase
  std::uint32_t window;   // where it is memory-mapped; 0 for none
  std::uint32_t enable;   // the CR bit, besides EN, that opens the window
  std::uint32_t id;       // what READ_ID answers
};
constexpr unsigned kXmemMemories = 5;
const std::array<XmemMemorySpec, kXmemMemories> &XmemMemorySpecs();
// The memory of that name, without regard to case; null for none.
const XmemMemorySpec *FindXmemMemory(std::string_view name);

// Test faults of one memory.
enum class XmemFault {
  kProgramError,  // PROGRAM changes nothing and sets ERR
  kEraseError,    // the erases change nothing and set ERR
  kBusyStuck,     // its commands stay busy
  kNoAnswer,      // its commands do nothing and its window faults
};

struct XmemSetup {
  std::uint32_t memories = 0;            // bit n: memory n is fitted
  std::filesystem::path stateFolder;     // empty: volatile
  std::string boardName;
  std::uint16_t deviceId = 0;
};

class XmemController : public RegisterBlock {
 public:
  XmemController(const XmemSetup &setup, const FlashDurations &durations, BoardServices &services);
  ~XmemController() override;

  // The registers and the windows of the fitted memories.
  void AddTo(Bus &bus);
  void PowerOn();     // clears the SDRAM, then as a system reset
  void SystemReset(); // registers back to reset; the memories keep their content
  void Save() const;
  // Faults of memory device (HW_XMEM_* number; -1 every memory).
  void SetFault(XmemFault fault, bool on, int device);

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  struct Memory;
  class Window;
  void Start(std::uint32_t command);
  void Command(Memory &memory, unsigned command);
  bool Busy();
  std::filesystem::path StatePath(const XmemMemorySpec &spec) const;

  XmemSetup setup_;
  FlashDurations durations_;
  BoardServices &services_;
  std::array<std::unique_ptr<Memory>, kXmemMemories> memories_;  // null: not fitted
  std::uint32_t cr_ = 0, sr_ = 0, addr_ = 0, len_ = 0;
  std::array<std::uint8_t, 256> data_{};
  std::vector<std::unique_ptr<Window>> windows_;
  FlashBusy busy_;
  unsigned busyDevice_ = 0;  // the memory the running command is on
};

}  // namespace sim
