// The System Control Space of one core, 0xE000E000-0xE000EFFF on the core's private bus: SysTick,
// the NVIC's enable, pending and priority registers (storage: the core takes no exceptions), the
// system control block, and the halting debug registers. CPU and debugger accesses both have their
// side effects (clear-on-read bits, resets, register transfers).
#pragma once

#include <array>
#include <cstdint>

#include "sim/board/core_systick.h"
#include "sim/board/device_model.h"
#include "sim/board/mmio.h"

namespace sim {

class Core;

class Scs : public MmioDevice {
 public:
  static constexpr std::uint32_t kBase = 0xE000E000u;
  static constexpr std::uint32_t kSize = 0x1000u;

  // Why the core locked up, as the fault status registers record it (Armv7-M only).
  enum class Fault { kDataBus, kInstructionBus, kUndefined, kInvalidState, kVectorTable, kDebugEvent, kEscalated };

  Scs(Core &core, CoreType type, std::uint32_t coreClockHz);

  std::uint32_t Read(std::uint32_t offset, unsigned size, Initiator who) override;
  void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;

  // Reset values; a power-on reset also clears the debug registers (DEMCR, DFSR, DCRDR).
  void Reset(bool powerOn, std::uint64_t nowNs);

  std::uint32_t Demcr() const { return demcr_; }
  void SetDfsr(std::uint32_t bits) { dfsr_ |= bits; }
  bool SleepDeep() const;
  SysTick &Systick() { return systick_; }
  void NoteFault(Fault fault, std::uint32_t address);

 private:
  std::uint32_t ReadWord(std::uint32_t offset, Initiator who);
  std::uint32_t PeekWord(std::uint32_t offset);
  void WriteWord(std::uint32_t offset, std::uint32_t value, Initiator who);
  bool WriteOneRegister(std::uint32_t offset) const;
  std::uint32_t ReadIcsr();
  void WriteIcsr(std::uint32_t value);
  void WriteAircr(std::uint32_t value);
  void TransferRegister(std::uint32_t selector);
  std::uint64_t Now() const;

  Core &core_;
  CoreType type_;
  bool v6m_;
  SysTick systick_;

  std::uint32_t actlr_ = 0;
  std::array<std::uint32_t, 8> nvicEnabled_{};
  std::array<std::uint32_t, 8> nvicPending_{};
  std::array<std::uint32_t, 60> nvicPriority_{};
  bool pendSv_ = false;
  bool nmiPending_ = false;
  std::uint32_t vtor_ = 0;
  std::uint32_t priGroup_ = 0;
  std::uint32_t scr_ = 0;
  std::uint32_t ccr_ = 0;
  std::array<std::uint32_t, 3> shpr_{};
  std::uint32_t shcsr_ = 0;
  std::uint32_t cfsr_ = 0;
  std::uint32_t hfsr_ = 0;
  std::uint32_t dfsr_ = 0;
  std::uint32_t mmfar_ = 0;
  std::uint32_t bfar_ = 0;
  std::uint32_t afsr_ = 0;
  std::uint32_t cpacr_ = 0;
  std::uint32_t dcrdr_ = 0;
  std::uint32_t demcr_ = 0;
  std::uint32_t fpccr_ = 0;
  std::uint32_t fpcar_ = 0;
  std::uint32_t fpdscr_ = 0;
};

}  // namespace sim
