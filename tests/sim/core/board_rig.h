// A Board of a modelled device, driven through its debug port the way the probe drives it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "sim/board/board.h"
#include "thumb.h"

namespace sim::test {

constexpr std::uint32_t kBoardCode = 0x20001000;  // where the board tests put their programs

inline BoardOptions Options(std::uint16_t device, std::string preset = "blank") {
  BoardOptions options;
  options.device = device;
  options.preset = std::move(preset);
  return options;
}

class BoardRig {
 public:
  explicit BoardRig(const BoardOptions &options = Options(0x413)) : board(options) {}

  // Enter debug, then wait out the reset phase of the power-on (S_RESET_ST clears when read after it).
  void Connect() {
    ASSERT_EQ(board.EnterDebug(false, 4000), DebugResult::kOk);
    ASSERT_TRUE(Eventually([&] { return (Read(HW_DHCSR) & HW_DHCSR_S_RESET_ST) == 0; }));
  }

  DebugResult Read32(std::uint32_t address, std::uint32_t &value, int ap = 0) {
    std::uint8_t bytes[4];
    std::uint32_t failedAt = 0;
    DebugResult result = board.ReadMemory(ap, address, 4, bytes, 4, failedAt);
    value = LoadLe32(bytes);
    return result;
  }
  std::uint32_t Read(std::uint32_t address, int ap = 0) {
    std::uint32_t value = 0;
    EXPECT_EQ(Read32(address, value, ap), DebugResult::kOk) << std::hex << address;
    return value;
  }
  DebugResult Write32(std::uint32_t address, std::uint32_t value, int ap = 0) {
    std::uint8_t bytes[4];
    StoreLe32(bytes, value);
    std::uint32_t failedAt = 0;
    return board.WriteMemory(ap, address, 4, bytes, 4, failedAt);
  }
  void Write(std::uint32_t address, std::uint32_t value, int ap = 0) {
    EXPECT_EQ(Write32(address, value, ap), DebugResult::kOk) << std::hex << address;
  }
  void Load(std::uint32_t address, const thumb::Program &program, int ap = 0) {
    std::uint32_t failedAt = 0;
    const auto &bytes = program.Bytes();
    ASSERT_EQ(board.WriteMemory(ap, address, 1, bytes.data(), static_cast<std::uint32_t>(bytes.size()), failedAt),
              DebugResult::kOk);
  }

  // Polls until the condition holds, for at most 5 s (a generous bound, never a measurement).
  static bool Eventually(const std::function<bool()> &condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  bool Halted(int ap = 0) { return (Read(HW_DHCSR, ap) & HW_DHCSR_S_HALT) != 0; }
  // A halt takes effect at once, or at the end of a reset phase (the one after power-on included).
  void Halt(int ap = 0) {
    Write(HW_DHCSR, HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN | HW_DHCSR_C_HALT, ap);
    ASSERT_TRUE(Eventually([&] { return Halted(ap); }));
  }
  std::uint32_t Register(int reg, int ap = 0) {
    std::uint32_t value = 0;
    EXPECT_EQ(board.ReadCoreRegister(ap, reg, value), DebugResult::kOk) << "register " << reg;
    return value;
  }
  // Halts, loads the program at kBoardCode and lets it run.
  void Start(const thumb::Program &program, int ap = 0) {
    Halt(ap);
    Load(kBoardCode, program, ap);
    board.WriteCoreRegister(ap, 15, kBoardCode | 1);
    board.WriteCoreRegister(ap, 16, 0x01000000);
    Write(HW_DHCSR, HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN, ap);
  }
  // Runs the program to its breakpoint.
  void RunToBreakpoint(const thumb::Program &program, int ap = 0) {
    Start(program, ap);
    ASSERT_TRUE(Eventually([&] { return Halted(ap); }));
  }

  Board board;
};

}  // namespace sim::test
