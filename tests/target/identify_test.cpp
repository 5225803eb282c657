// Identification through the probe link: where the ID is looked for, what is read for the flash
// size and the row rules, and how failures leave the parameters, against the scripted driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/status_code.h"
#include "target/vortin_dbg.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/target/scripted_target.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The CPUID selects the search: kCpuidM0 leads to the one Armv6-M place, the other two to the list
// of five.
constexpr std::uint32_t kCpuidM4 = 0x410FC241;
constexpr std::uint32_t kCpuidM3 = 0x412FC231;
constexpr std::uint32_t kCpuidM0 = 0x410CC200;

// Runs a real VortinDBG against a scripted driver, so tests set what the target's memory holds and
// then look at the reads sent and the parameters filled. Members are built in the order they are
// declared: driver has to precede target, and ui and log have to precede dbg.
struct Identify : ::testing::Test {
  Identify() : driver("primary") {}
  void SetUp() override {
    ASSERT_EQ(dbg.Probe().OpenProbe(driver.Folder(), 0), status::kOk);
    // Drops the traffic of opening the probe, so that Reads() starts with what the test itself
    // causes.
    driver.ClearRecords();
  }
  void Word(std::uint32_t address, std::optional<std::uint32_t> value) { target.Word(address, value); }
  void Unreadable(std::uint32_t address) { target.Unreadable(address); }
  void Volts(std::optional<std::uint32_t> w1) { target.Volts(w1); }
  // The memory reads sent, one line each, and "V" for the voltage read.
  std::vector<std::string> Reads() {
    std::vector<std::string> out;
    // Keeps the order of sending and skips other commands, such as the 0xF2 0x3E status query
    // after a transfer. Tests can therefore compare whole sequences.
    for (const auto &s : driver.Blocks()) {
      const auto &b = s.block;
      char t[40];
      if (b.Command(0) == 0xF7) {
        out.emplace_back("V");
      } else if (b.Command(0) == 0xF2 && (b.Command(1) == 0x07 || b.Command(1) == 0x0C)) {
        // The address sits in the command from byte 2 on. R32 and R8 tell word reads from byte
        // reads.
        std::snprintf(t, sizeof t, "%s %08X", b.Command(1) == 0x07 ? "R32" : "R8", b.Command32(2));
        out.emplace_back(t);
      }
    }
    return out;
  }
  ScriptedDriver driver;
  ScriptedTarget target{driver};
  ScriptedUserInterface ui;
  cErrLog log;
  VortinDBG dbg{ui, "/opt/dravil/bin", log};
};

// ---- where the ID is searched

struct SearchCase {
  const char *name;
  std::uint32_t cpuid;
  std::uint32_t address;  // where the ID word is placed
  std::uint32_t word;
  std::uint32_t device;
  std::vector<std::string> search;  // the reads of one search
};

// Each place is tried only after those before it gave no known ID, so the list of reads grows with
// the position of the ID.
TEST_F(Identify, TheSearchStopsAtTheFirstKnownId) {
  const SearchCase cases[] = {
      {"Armv6-M", kCpuidM0, 0x40015800, 0x20006440, 0x440, {"R32 40015800"}},
      {"debug unit", kCpuidM4, 0xE0042000, 0x10076413, 0x413, {"R32 E0042000"}},
      {"second place", kCpuidM4, 0x5C001000, 0x10030450, 0x450, {"R32 E0042000", "R32 5C001000"}},
      {"third place", kCpuidM4, 0xE00E1000, 0x10030450, 0x450, {"R32 E0042000", "R32 5C001000", "R32 E00E1000"}},
      {"shifted", kCpuidM4, 0x40004000, 0x009A8000, 0x9A8,
       {"R32 E0042000", "R32 5C001000", "R32 E00E1000", "R32 40004000"}},
      {"last place", kCpuidM4, 0xE0044000, 0x10016422, 0x422,
       {"R32 E0042000", "R32 5C001000", "R32 E00E1000", "R32 40004000", "R32 E0044000"}},
  };
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(c.name);
    driver.ClearRecords();
    // ReadDeviceId goes by the stored CPUID and does not read it, so the test sets it directly.
    dbg.MutableDevice().cpuid = c.cpuid;
    Word(c.address, c.word);
    std::uint32_t word = 0;
    EXPECT_EQ(dbg.ReadDeviceId(&word), status::kOk);
    // At 0x40004000 the result is shifted down: 0x009A8000 >> 12 is 0x9A8.
    EXPECT_EQ(word, c.word >> (c.address == 0x40004000 ? 12 : 0));
    EXPECT_THAT(Reads(), ElementsAreArray(c.search));
    Word(c.address, 0);  // gone for the next case
  }
}

// The CPUID is read first, as it decides the place. The ID register is then read twice, followed
// by the size register of 0x440 and the voltage.
TEST_F(Identify, ArmV6CoreIsReadOnlyAtItsOwnPlace) {
  Word(0xE000ED00, kCpuidM0);
  Word(0x40015800, 0x20006440);
  Word(0xE0042000, 0x10076413);  // must never be looked at
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().device_id, 0x440u);
  EXPECT_EQ(dbg.Device().revision_id, 0x2000u);
  EXPECT_EQ(dbg.Device().flash_size_device, 0x440u);
  EXPECT_THAT(Reads(), ElementsAre("R32 E000ED00", "R32 40015800", "R32 40015800", "R32 1FFFF7CC", "V"));
}

// 0x1FFF7A22 is not a multiple of 4, so the size goes out as two byte reads that split at
// 0x1FFF7A24. The two words set below describe the same half-word, 0x0400, once from the aligned
// address and once from its own.
TEST_F(Identify, WholeSequenceOfASectorDevice) {
  Word(0xE000ED00, kCpuidM4);
  Word(0xE0042000, 0x10076413);
  Word(0x1FFF7A20, 0x04000000);  // the size half-word sits in the upper half
  Word(0x1FFF7A22, 0x00000400);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_THAT(Reads(), ElementsAre("R32 E000ED00", "R32 E0042000", "R32 E0042000", "R8 1FFF7A22", "R8 1FFF7A24", "V"));
  const DeviceParameters &d = dbg.Device();
  EXPECT_EQ(d.cpuid, kCpuidM4);
  EXPECT_EQ(d.id_word, 0x10076413u);
  EXPECT_EQ(d.revision_id, 0x1007u);
  EXPECT_TRUE(d.identified);
  EXPECT_EQ(d.flash_size, 1024u);
  EXPECT_EQ(d.voltage_range, 2u);
  EXPECT_EQ(dbg.DeviceName(), "Vexa32 device 0x413");
  EXPECT_EQ(dbg.LoaderFile(), "/opt/dravil/bin/FlashLoader/0x413.qxldr");
  // The row's sector count followed the flash size of the first pass; the second settles it.
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().page_count, 12u);
}

// ---- failures

TEST_F(Identify, UnreadableCpuidChangesNothing) {
  Word(0xE000ED00, kCpuidM4);
  Word(0xE0042000, 0x10076413);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  const DeviceParameters before = dbg.Device();
  driver.ClearRecords();
  driver.AnswerStatus({0xF2, 0x3E}, 0x11, 1);  // the first transfer faults
  EXPECT_EQ(dbg.IdentifyDevice(), status::kApFault);
  EXPECT_THAT(Reads(), ElementsAre("R32 E000ED00"));
  EXPECT_EQ(dbg.Device(), before);
}

// After a failed identification identified is false, but the other fields still describe the
// earlier device. Callers have to look at the status or at identified before they use the rest.
TEST_F(Identify, InvalidIdsLeaveTheTableUnapplied) {
  Word(0xE000ED00, kCpuidM0);
  Word(0x40015800, 0x20006440);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  const DeviceParameters before = dbg.Device();

  struct Case {
    const char *name;
    std::uint32_t cpuid;
    std::uint32_t word;  // at 0x40015800 or, on Armv7-M, at every place of the search
  };
  const Case cases[] = {
      {"ID word 0", kCpuidM0, 0},
      {"all bits of 0x77777777", kCpuidM0, 0xF7F7F7F7},
      {"nothing known anywhere", kCpuidM4, 0x10000999},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Word(0xE000ED00, c.cpuid);
    // The word goes to every place of both searches, so none can supply a known ID. At 0x40004000
    // the shift turns 0x10000999 into 0x10000, whose low 12 bits are 0.
    for (std::uint32_t a : {0x40015800u, 0xE0042000u, 0x5C001000u, 0xE00E1000u, 0x40004000u, 0xE0044000u}) {
      Word(a, c.word);
    }
    EXPECT_EQ(dbg.IdentifyDevice(), status::kNoTarget);
    EXPECT_FALSE(dbg.Device().identified);
    EXPECT_EQ(dbg.Device().device_id, before.device_id);
    EXPECT_EQ(dbg.Device().loader_file, before.loader_file);
    EXPECT_EQ(dbg.Device().page_count, before.page_count);
  }
  std::uint32_t word = 0;
  // The CPUID is still that of the last case. ReadDeviceId itself reports an unknown target, where
  // IdentifyDevice reports that there is none.
  EXPECT_EQ(dbg.ReadDeviceId(&word), status::kUnknownTarget);

  // An unreadable Armv6-M ID register gives the read's own error, and no valid ID.
  dbg.MutableDevice().cpuid = kCpuidM0;
  Unreadable(0x40015800);
  EXPECT_EQ(dbg.ReadDeviceId(&word), status::kUsbError);
  // A failed read leaves all ones in the word, a value that the validity check refuses.
  EXPECT_EQ(word, 0xFFFFFFFFu);
  EXPECT_FALSE(dbg.CheckDeviceId());
}

// Such an ID does not fail: the status is kOk, and the missing row shows in device_id 0 and the
// empty loader name. Identifying 0x413 first makes sure that the defaults replace the values of a
// real row.
TEST_F(Identify, ValidIdWithoutARowIsAnUnknownDevice) {
  for (std::uint32_t word : {0x10006469u, 0x10006472u}) {  // accepted by the search, no row
    Word(0xE000ED00, kCpuidM4);
    Word(0xE0042000, 0x10076413);
    ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
    Word(0xE0042000, word);
    ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
    const DeviceParameters &d = dbg.Device();
    EXPECT_EQ(d.device_id, 0u);
    EXPECT_EQ(d.page_size, 1024u);
    EXPECT_EQ(d.page_count, 128u);
    EXPECT_TRUE(d.loader_file.empty());
    EXPECT_EQ(d.ram_size, 0u);
    EXPECT_EQ(dbg.DeviceName(), "Unknown device");
    EXPECT_TRUE(dbg.LoaderFile().empty());
  }
}

// On port 1 the ID is fixed at 0x495, so an unreadable ID register does no harm. Byte 8 of a word
// read carries the port, and each such read must name port 1, the CPUID included.
TEST_F(Identify, AccessPortOneIsAlwaysTheDualCoreDevice) {
  dbg.Settings().access_port = 1;
  Word(0xE000ED00, kCpuidM0);
  Unreadable(0x40015800);  // whatever the target answers
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().id_word, 0x495u);
  EXPECT_EQ(dbg.Device().device_id, 0x495u);
  EXPECT_EQ(dbg.Device().access_port_count, 2u);
  EXPECT_EQ(dbg.Device().flash_size, 1024u);
  for (const auto &s : driver.Blocks()) {
    if (s.block.Command(0) == 0xF2 && s.block.Command(1) == 0x07) {
      EXPECT_EQ(s.block.Command(8), 1) << "read via port 1";
    }
  }
}

// ---- the flash size and the rows' own reads

TEST_F(Identify, FlashSizeIsReadWhereTheDeviceKeepsIt) {
  struct Case {
    std::uint32_t cpuid, id_word;
    std::vector<std::string> reads;  // after the CPUID and the two ID reads
    std::uint32_t at, value;         // the size register
    std::uint32_t size;
  };
  const Case cases[] = {
      {kCpuidM4, 0x10076419, {"R32 40023C14", "R32 1FFF7BF0", "R8 1FFF7A22", "R8 1FFF7A24", "V"}, 0x1FFF7A22, 0xF0000800, 2048},
      {kCpuidM0, 0x10006417, {"R32 1FF8007C", "V"}, 0x1FF8007C, 0x12345640, 0x40},
      {kCpuidM4, 0x10186436, {"R32 1FF800CC", "V"}, 0x1FF800CC, 0x10, 128},
      {kCpuidM4, 0x10016451, {"R32 40023C14", "R8 1FF0F442", "R8 1FF0F444", "V"}, 0x1FF0F442, 0x0800, 2048},
      {kCpuidM4, 0x10006470, {"R32 40022020", "R32 1FFF7500", "R32 1FFF75E0", "V"}, 0x1FFF75E0, 0xFFFF0800, 2048},
      {kCpuidM3, 0x20036410, {"R32 1FFFF7E0", "V"}, 0x1FFFF7E0, 0xFFFF0080, 128},
      {kCpuidM4, 0x10030450, {"V"}, 0, 0, 2048},
      {kCpuidM3, 0x000009A8, {"V"}, 0, 0, 0xFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id_word);
    driver.ClearRecords();
    Word(0xE000ED00, c.cpuid);
    Word(c.cpuid == kCpuidM0 ? 0x40015800 : 0xE0042000, c.id_word);
    if (c.at != 0) Word(c.at, c.value);
    ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
    std::vector<std::string> reads = Reads();
    // Guards the erase below, which would run past the end of a shorter list.
    ASSERT_GE(reads.size(), 3u);
    reads.erase(reads.begin(), reads.begin() + 3);
    EXPECT_THAT(reads, ElementsAreArray(c.reads));
    EXPECT_EQ(dbg.Device().flash_size, c.size);
    EXPECT_EQ(dbg.ReadFlashSize(), c.size);
    // Clears the ID where this case placed it, so that a later search cannot find it.
    Word(c.cpuid == kCpuidM0 ? 0x40015800 : 0xE0042000, 0);
  }
}

// The size is not essential: identification succeeds without it and stores a value that means
// unknown. 0xFFF marks the failed read, 0xFFFF a register that was read but holds 0.
TEST_F(Identify, UnreadableFlashSize) {
  Word(0xE000ED00, kCpuidM4);
  Word(0xE0042000, 0x10076413);
  Unreadable(0x1FFF7A22);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().flash_size, 0xFFFu);
  // A size register holding 0 counts as unknown.
  Word(0xE0042000, 0x10006415);
  Word(0x1FFF75E0, 0);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().flash_size, 0xFFFFu);
  Unreadable(0x1FFF75E0);
  Word(0xE0042000, 0x10006470);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().flash_size, 2048u);  // 0x470's stand-in for an unreadable size
}

TEST_F(Identify, SmallDevice436UsesTheLoaderOfItsSibling) {
  Word(0xE000ED00, kCpuidM4);
  Word(0xE0042000, 0x10186436);
  Word(0x1FF800CC, 1);  // the 256-Kbyte code
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  // The second pass is needed because the row is applied before the size is read. With 256 Kbytes
  // now known, the row changes to the loader of 0x427 and to 1024 pages of 256 bytes.
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().flash_size, 256u);
  EXPECT_EQ(dbg.Device().loader_file, "0x427.qxldr");
  EXPECT_EQ(dbg.Device().page_count, 1024u);
}

// Bits 8 to 15 of the first word give the protection level: 0xAA is level 0, 0xBB level 1. Its bit
// 30 is the bank mode, set in 0x4FFFAAED and clear in 0x0FFFAAED. Bit 15 of the second word must
// be clear for a capable device, as in 0xFFFF7FFF. The third case has bit 30 set, but level 1
// makes it count for nothing.
TEST_F(Identify, DualBankRowsReadTheProtectionLevelAndTheBankOption) {
  struct Case {
    std::uint32_t optcr, dual_bank_option;
    std::uint32_t pages;
    const char *loader;
  };
  const Case cases[] = {
      {0x4FFFAAED, 0xFFFF7FFF, 16, "0x419_DB1M_On.qxldr"},  // level 0, capable, dual-bank mode on
      {0x0FFFAAED, 0xFFFF7FFF, 12, "0x413.qxldr"},          // capable, mode off
      {0x4FFFBBED, 0xFFFF7FFF, 24, "0x419.qxldr"},          // level 1: not capable
      {0x4FFFAAED, 0xFFFFFFFF, 24, "0x419.qxldr"},          // the bank option says no
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.optcr << " " << c.dual_bank_option);
    Word(0xE000ED00, kCpuidM4);
    Word(0xE0042000, 0x10076419);
    Word(0x1FFF7A22, 0x0800);
    Word(0x40023C14, c.optcr);
    Word(0x1FFF7BF0, c.dual_bank_option);
    ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
    // The 24 pages of a device that is not capable depend on the 2048 Kbytes found by the first
    // pass.
    ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
    EXPECT_EQ(dbg.Device().page_count, c.pages);
    EXPECT_EQ(dbg.Device().loader_file, c.loader);
  }
}

TEST_F(Identify, VoltageRangeFollowsTheMeasuredSupply) {
  struct Case {
    std::uint32_t w1;  // against a reference of 1000: volts = 2.4 * w1 / 1000
    bool readable;
    std::uint32_t range;
  };
  const Case cases[] = {{1375, true, 2}, {1000, true, 1}, {800, true, 0}, {0, false, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w1);
    Word(0xE000ED00, kCpuidM4);
    Word(0xE0042000, 0x10076415);
    Word(0x1FFF75E0, 0x0400);
    Volts(c.readable ? std::optional<std::uint32_t>(c.w1) : std::nullopt);
    ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
    EXPECT_EQ(dbg.Device().voltage_range, c.range);  // the row's preset without a reading
  }
  // A sector-organised device without a reading takes the range the user chose.
  dbg.Settings().voltage_range = 0;
  Word(0xE0042000, 0x10016413);
  Word(0x1FFF7A22, 0x0400);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().voltage_range, 0u);
  Volts(1375);
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().voltage_range, 2u);
}

}  // namespace
