// A core on a minimal board of its own: flash (aliased at 0), SRAM, a read-as-zero PPB, and a host
// whose time the test sets. The test drives the core's slices itself, on its own thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/hw_constants.h"
#include "sim/board/bus.h"
#include "sim/board/core.h"
#include "thumb.h"

namespace sim::test {

constexpr std::uint32_t kFlashBase = 0x08000000;
constexpr std::uint32_t kRamBase = 0x20000000;
constexpr std::uint32_t kCode = kRamBase + 0x1000;  // where the tests put their programs

class FakeHost : public CoreHost {
 public:
  std::uint64_t NowNs() const override { return now; }
  std::uint32_t CoreClockHz() const override { return 8'000'000; }
  void SystemResetRequested(int) override { ++systemResets; }
  void CoreResetRequested(int) override { ++coreResets; }

  std::uint64_t now = 0;
  int systemResets = 0;
  int coreResets = 0;
};

class CoreRig {
 public:
  explicit CoreRig(CoreType type = CoreType::kM4)
      : flash_(0x10000, 0xFF), ram_(0x10000, 0xA5), core_(0, type, system_, host_) {
    system_.AddMemory("boot", 0, flash_.size(), RegionKind::kReadOnly, flash_.data());
    system_.AddMemory("flash", kFlashBase, flash_.size(), RegionKind::kReadOnly, flash_.data());
    system_.AddMemory("sram", kRamBase, ram_.size(), RegionKind::kRam, ram_.data());
    core_.PrivateBus().AddReadZero("ppb", 0xE0000000, 0x100000);
    system_.SetCodeWriteListener([this](std::uint32_t begin, std::uint32_t end) { core_.InvalidateCode(begin, end); });
    std::string error;
    opened_ = core_.Open(error);
    EXPECT_TRUE(opened_) << error;
  }

  Core &core() { return core_; }
  FakeHost &host() { return host_; }

  std::uint32_t Read(std::uint32_t address) {
    std::uint32_t value = 0;
    EXPECT_TRUE(core_.PrivateBus().Read(address, 4, value, Initiator::kDebug)) << std::hex << address;
    return value;
  }
  void Write(std::uint32_t address, std::uint32_t value, Initiator who = Initiator::kDebug) {
    EXPECT_TRUE(core_.PrivateBus().Write(address, 4, value, who)) << std::hex << address;
  }
  void Load(std::uint32_t address, const thumb::Program &program) {
    const auto &bytes = program.Bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_TRUE(core_.PrivateBus().Write(address + static_cast<std::uint32_t>(i), 1, bytes[i], Initiator::kDebug));
    }
  }
  // The vector table at 0 (the flash alias), written as a factory would.
  void SetVectors(std::uint32_t sp, std::uint32_t pc) {
    for (int i = 0; i < 4; ++i) {
      flash_[i] = static_cast<std::uint8_t>(sp >> (8 * i));
      flash_[4 + i] = static_cast<std::uint8_t>(pc >> (8 * i));
    }
  }
  // Out of reset and halted, as a debugger finds a board after connecting.
  void PowerOnHalted() {
    SetVectors(kRamBase + 0x8000, kCode | 1);
    core_.EnterReset(ResetKind::kPowerOn);
    Write(HW_DHCSR, HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN | HW_DHCSR_C_HALT);
    core_.LeaveReset(0, {});
    ASSERT_EQ(core_.State(), CoreState::kHalted);
  }
  void SetRegister(int reg, std::uint32_t value) { core_.WriteRegister(reg, value); }
  std::uint32_t Register(int reg) {
    std::uint32_t value = 0;
    EXPECT_EQ(core_.ReadRegister(reg, value), DebugResult::kOk) << "register " << reg;
    return value;
  }
  // Loads the program at kCode, points PC there and runs it until it stops by itself.
  void RunProgram(const thumb::Program &program, std::uint32_t dhcsrRun = HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN) {
    Load(kCode, program);
    SetRegister(15, kCode);
    SetRegister(16, 0x01000000);
    Run(dhcsrRun);
  }
  void Run(std::uint32_t dhcsrRun = HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN) {
    Write(HW_DHCSR, dhcsrRun);
    core_.PrepareSlice();
    core_.RunSlice();
  }

 private:
  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> ram_;
  Bus system_;
  FakeHost host_;
  Core core_;
  bool opened_ = false;
};

}  // namespace sim::test
