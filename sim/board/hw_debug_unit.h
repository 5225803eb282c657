// The device's debug unit: the ID code, the low-power debug and trace-pin bits, and the freeze
// registers that stop peripherals while the core is halted. Only a power-on resets it.
#pragma once

#include <cstdint>

#include "sim/board/hw_registers.h"

namespace sim {

class DebugUnit : public RegisterBlock {
 public:
  static constexpr std::uint32_t kIdcode = 0x0, kCr = 0x4, kApb1Freeze = 0x8, kApb2Freeze = 0xC;
  // Bits of CR that are stored: the low-power bits, the trace pin and mode, and bit 8.
  static constexpr std::uint32_t kCrBits = 0x1FF;

  // idcode: what IDCODE reads (0 where the device keeps its ID elsewhere). clock, when set, is the
  // clock enable without which writes are ignored.
  DebugUnit(std::uint32_t idcode, const PlainWord *clock, std::uint32_t clockMask)
      : idcode_(idcode), clock_(clock), clockMask_(clockMask) {}

  void PowerOn() { cr_ = apb1Freeze_ = apb2Freeze_ = 0; }
  std::uint32_t Control() const { return cr_; }
  bool Freezes(std::uint32_t apb1Bit) const { return (apb1Freeze_ & apb1Bit) != 0; }

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  std::uint32_t idcode_;
  const PlainWord *clock_;
  std::uint32_t clockMask_;
  std::uint32_t cr_ = 0, apb1Freeze_ = 0, apb2Freeze_ = 0;
};

}  // namespace sim
