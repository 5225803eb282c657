// A block of memory-mapped registers on a simulated board.
#pragma once

#include <cstdint>

namespace sim {

// Who makes an access: the debug port (a probe command) or a core executing code.
enum class Initiator { kDebug, kCpu };

class MmioDevice {
 public:
  virtual ~MmioDevice() = default;

  // offset is counted from the block's base; size is 1, 2 or 4; the value sits in the low bits.
  // Narrow writes merge into the addressed byte lanes, as the bus does for peripheral registers.
  virtual std::uint32_t Read(std::uint32_t offset, unsigned size, Initiator who) = 0;
  virtual void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) = 0;

  // True when this access ends with a bus error instead (a register that is not there, a block
  // that is not clocked). Asked before Read and Write.
  virtual bool Faults(std::uint32_t offset, unsigned size, bool write, Initiator who) {
    (void)offset, (void)size, (void)write, (void)who;
    return false;
  }
  // True when writing this value ends with a bus error instead (a key register refusing a wrong
  // key). Asked after Faults, for writes only; the device may note the refusal (a key register
  // that stays locked until reset).
  virtual bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) {
    (void)offset, (void)size, (void)value, (void)who;
    return false;
  }
};

}  // namespace sim
