// Identification of every simulated device through the simulated driver library, as the program
// does it after connecting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "target/vortin_dbg.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/sim/driver/sim_link.h"

namespace {

using simtest::CallSimulator;
using simtest::DriverFolder;
using simtest::SimConfigFile;
using ::testing::StartsWith;

const std::string kSetup =
    "[Board1]\ndevice=0x413\npreset=blank\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n";

struct IdentifySim : ::testing::Test {
  IdentifySim() : file(kSetup) {}
  void SetUp() override { Open(dbg); }
  static void Open(VortinDBG &target) {
    ASSERT_EQ(target.Probe().OpenProbe(DriverFolder(), 0), status::kOk);
    ASSERT_EQ(simtest::EnterDebug(target.Probe()), status::kOk);
  }
  // Replaces the board by another device; keys not named keep their values.
  void Swap(const std::string &keys) {
    ASSERT_THAT(CallSimulator(DriverFolder(), "VortinSim_Control", "board.swap Board1 " + keys), StartsWith("OK"));
    ASSERT_EQ(simtest::EnterDebug(dbg.Probe()), status::kOk);
  }
  // The connect flow identifies twice: the second pass sees the flash size the first one read.
  static int IdentifyTwice(VortinDBG &target) {
    if (const int rc = target.IdentifyDevice(); rc != status::kOk) return rc;
    return target.IdentifyDevice();
  }
  SimConfigFile file;
  ScriptedUserInterface ui;
  cErrLog log;
  VortinDBG dbg{ui, "/opt/dravil/bin", log};
};

struct Expected {
  std::uint32_t id;
  std::uint32_t flash_kb;
  std::uint32_t page_size;
  std::uint32_t page_count;
  std::uint32_t ram_base;
  const char *loader;
};

// The board's own values, and what the device table makes of them.
const Expected kDevices[] = {
    {0x410, 128, 1024, 128, 0x20000000, "0x410.qxldr"},
    {0x413, 1024, 16384, 12, 0x20000000, "0x413.qxldr"},
    {0x415, 1024, 2048, 512, 0x20000000, "0x415.qxldr"},
    {0x417, 64, 128, 512, 0x20000000, "0x417.qxldr"},
    {0x419, 2048, 16384, 12, 0x20000000, "0x413.qxldr"},  // dual-bank capable, single-bank mode
    {0x422, 256, 2048, 128, 0x20000000, "0x422.qxldr"},
    {0x436, 384, 256, 1536, 0x20000000, "0x436.qxldr"},
    {0x440, 64, 1024, 64, 0x20000000, "0x440.qxldr"},
    {0x450, 2048, 131072, 16, 0x24000000, "0x450.qxldr"},  // no size register
    {0x451, 2048, 16384, 12, 0x20000000, "0x451.qxldr"},   // single-bank option
    {0x460, 64, 2048, 32, 0x20000000, "0x460.qxldr"},
    {0x470, 2048, 4096, 512, 0x20000000, "0x470.qxldr"},   // dual-bank option: 4-Kbyte pages
    {0x495, 1024, 4096, 256, 0x20000000, "0x495.qxldr"},
    {0x9A8, 0xFFFF, 1024, 128, 0x20000000, "0x9A8.qxldr"},  // no size register: unknown
};

TEST_F(IdentifySim, EverySimulatedDeviceFillsItsRow) {
  for (const Expected &e : kDevices) {
    char device[48];
    std::snprintf(device, sizeof device, "device=0x%03X id_location=auto", e.id);
    SCOPED_TRACE(device);
    Swap(device);
    ASSERT_EQ(IdentifyTwice(dbg), status::kOk);
    const DeviceParameters &d = dbg.Device();
    EXPECT_TRUE(d.identified);
    EXPECT_EQ(d.device_id, e.id);
    EXPECT_EQ(d.flash_size, e.flash_kb);
    EXPECT_EQ(d.page_size, e.page_size);
    EXPECT_EQ(d.page_count, e.page_count);
    EXPECT_EQ(d.ram_base, e.ram_base);
    EXPECT_EQ(d.loader_file, e.loader);
    EXPECT_EQ(d.voltage_range, 2u);  // the board's 3.3 V
    char name[48];
    std::snprintf(name, sizeof name, "Vexa32 device 0x%03X", e.id);
    EXPECT_EQ(dbg.DeviceName(), name);
  }
}

TEST_F(IdentifySim, TheIdIsFoundWhereverTheBoardKeepsIt) {
  for (const char *location : {"0xE0042000", "0x5C001000", "0xE00E1000", "0x40004000", "0xE0044000"}) {
    SCOPED_TRACE(location);
    Swap(std::string("device=0x413 id_location=") + location);
    ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
    EXPECT_EQ(dbg.Device().device_id, 0x413u);
    // The word at 0x40004000 holds the ID from bit 12 up: what remains above it is the revision.
    EXPECT_EQ(dbg.Device().revision_id, std::string(location) == "0x40004000" ? 0x0007u : 0x1007u);
  }
}

TEST_F(IdentifySim, SecondDeviceKeepsNothingOfTheFirst) {
  const std::pair<const char *, const char *> pairs[] = {
      {"0x413", "0x9A8"}, {"0x436", "0x450"}, {"0x419", "0x417"}, {"0x495", "0x410"}};
  for (const auto &[first, second] : pairs) {
    SCOPED_TRACE(std::string(first) + " then " + second);
    Swap(std::string("device=") + first + " id_location=auto");
    ASSERT_EQ(IdentifyTwice(dbg), status::kOk);
    Swap(std::string("device=") + second);
    ASSERT_EQ(IdentifyTwice(dbg), status::kOk);
    const DeviceParameters after = dbg.Device();
    ASSERT_EQ(dbg.Probe().CloseProbe(), status::kOk);

    // The same board met by a program that has seen no other.
    cErrLog freshLog;
    VortinDBG fresh{ui, "/opt/dravil/bin", freshLog};
    Open(fresh);
    ASSERT_EQ(IdentifyTwice(fresh), status::kOk);
    EXPECT_EQ(after, fresh.Device());
    ASSERT_EQ(fresh.Probe().CloseProbe(), status::kOk);
    Open(dbg);
  }
}

TEST_F(IdentifySim, AccessPortOneReportsTheDualCoreDevice) {
  Swap("device=0x495 id_location=auto");
  // The second core answers once the first has let it boot, as the connection does first.
  const std::uint8_t c2boot[4] = {0x00, 0x80, 0x00, 0x00};
  ASSERT_EQ(dbg.Probe().WriteMemory(HW_0X495_PWR_CR4, c2boot, 4, nullptr, 0), status::kOk);
  dbg.Settings().access_port = 1;
  ASSERT_EQ(dbg.IdentifyDevice(), status::kOk);
  EXPECT_EQ(dbg.Device().id_word, 0x495u);
  EXPECT_EQ(dbg.Device().device_id, 0x495u);
  EXPECT_EQ(dbg.Device().access_port_count, 2u);
  EXPECT_EQ((dbg.Device().cpuid >> 16) & 0xF, 0xCu);  // read through port 1: the Armv6-M core
}

}  // namespace
