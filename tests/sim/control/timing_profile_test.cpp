/*
 * Checks the simulator's cost model, which turns clock dividers, commands and named operations
 * into time. A memory command becomes a number of wire accesses, these become nanoseconds at the
 * chosen clock, and the USB round trip is added on top. The fast profile charges nothing for
 * commands, while overrides replace the figures of both profiles.
 */
#include "sim/control/timing_profile.h"

#include <gtest/gtest.h>

#include "common/vortin_commands.h"

namespace {

// Builds a debug memory command with its address, length and data direction filled in. The length
// may not exceed the 4096 bytes of the shared buffer.
vortin::CommandBlock Memory(std::uint8_t command, std::uint16_t length) {
  vortin::CommandBlock b;
  b.SetCommandLength(vortin::kCommandLength);
  b.SetCommand(0, vortin::kCmdDebug);
  b.SetCommand(1, command);
  b.SetCommand32(2, 0x20000000);
  b.SetCommand16(6, length);
  b.SetDirection(command == vortin::kDbgReadMemory32 || command == vortin::kDbgReadMemory8 ? vortin::kDirFromProbe
                                                                                           : vortin::kDirToProbe);
  // Static storage outlives the returned block, so a data pointer kept in it stays valid.
  static std::uint8_t data[4096];
  b.SetData(data, length);
  return b;
}

TEST(TimingProfile, ClocksOfTheDividers) {
  const std::pair<std::uint16_t, std::uint32_t> swd[] = {{0, 4000}, {1, 1800}, {3, 900},  {7, 480},
                                                         {15, 240}, {31, 125}, {40, 100}, {79, 50},
                                                         {158, 25}, {265, 15}, {798, 5}};
  for (const auto &[divider, khz] : swd) EXPECT_EQ(sim::SwdClockKhz(divider), khz) << divider;
  EXPECT_GT(sim::SwdClockKhz(2), sim::SwdClockKhz(3));  // outside the table: between its neighbours
  EXPECT_LT(sim::SwdClockKhz(2), sim::SwdClockKhz(1));
  // The clock is a divisor in the wire time, so even the largest divider must not give 0.
  EXPECT_GT(sim::SwdClockKhz(0xFFFF), 0u);
  EXPECT_EQ(sim::JtagClockKhz(4), 9000u);
  // 36000 / 256 is 140.6, rounded down; divider 0 counts as 1 and gives the full 36000.
  EXPECT_EQ(sim::JtagClockKhz(256), 140u);
  EXPECT_EQ(sim::JtagClockKhz(0), 36000u);
}

TEST(TimingProfile, FastCostsNothing) {
  const sim::TimingProfile fast;
  EXPECT_EQ(sim::CommandCostNs(fast, Memory(vortin::kDbgReadMemory32, 1024), 798, 256, false), 0u);
  // Even the fast profile gives a reset 1 ms, while an unknown name costs nothing.
  EXPECT_EQ(sim::OperationMs(fast, "reset"), 1.0);
  EXPECT_EQ(sim::OperationMs(fast, "no_such_operation"), 0.0);
}

TEST(TimingProfile, RealisticFigures) {
  sim::TimingProfile realistic;
  realistic.kind = sim::TimingKind::kRealistic;
  // A small command: two frame slots and 44 bytes at the bus rate.
  vortin::CommandBlock version;
  version.SetCommandLength(vortin::kCommandLength);
  version.SetCommand(0, vortin::kCmdVersion);
  version.SetCommand(1, vortin::kVersionRead);
  // The 44 bytes alone take 44,000,000,000 / 1,216,000 = 36184 ns in whole numbers.
  EXPECT_EQ(sim::UsbRoundTripNs(realistic, 0), 2 * sim::kUsbSchedulingNs + 44'000'000'000ull / 1'216'000);
  EXPECT_EQ(sim::WireAccesses(version), 0u);

  // A 1 KB read: 256 words plus set-up, 46 cycles each, at 4 MHz and at 5 kHz.
  const vortin::CommandBlock read = Memory(vortin::kDbgReadMemory32, 1024);
  EXPECT_EQ(sim::WireAccesses(read), 259u);
  // 259 * 46 = 11914 cycles, which is 2,978,500 ns at 4000 kHz and about 2.38 s at 5 kHz.
  EXPECT_EQ(sim::WireTimeNs(realistic, false, 0, 259), 259ull * 46 * 1'000'000 / 4000);
  EXPECT_EQ(sim::WireTimeNs(realistic, false, 798, 259), 259ull * 46 * 1'000'000 / 5);
  EXPECT_EQ(sim::WireTimeNs(realistic, true, 4, 259), 259ull * 46 * 1'000'000 / 9000);
  EXPECT_EQ(sim::CommandCostNs(realistic, read, 0, 4, false),
            sim::UsbRoundTripNs(realistic, 1024) + sim::WireTimeNs(realistic, false, 0, 259));
  // Byte commands make one access a byte.
  EXPECT_EQ(sim::WireAccesses(Memory(vortin::kDbgWriteMemory8, 64)), 66u);
  EXPECT_EQ(sim::OperationMs(realistic, "mass_erase"), 16000.0);
}

TEST(TimingProfile, OverridesApplyInBothProfiles) {
  for (sim::TimingKind kind : {sim::TimingKind::kFast, sim::TimingKind::kRealistic}) {
    sim::TimingProfile p;
    p.kind = kind;
    p.overridesMs["sector_erase"] = 250;
    p.overridesMs["usb_round_trip"] = 1;
    EXPECT_EQ(sim::OperationMs(p, "sector_erase"), 250.0);
    EXPECT_EQ(sim::OperationNs(p, "sector_erase"), 250'000'000u);
    // The override is the whole round trip, so the 4096 bytes add nothing to its 1 ms.
    EXPECT_EQ(sim::UsbRoundTripNs(p, 4096), 1'000'000u);
  }
}

}  // namespace
