// The simulated probe through the driver's call list, loaded as the program loads it: versions,
// modes, memory commands and their rules, identification registers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/driver/sim_link.h"

namespace {

using simtest::SimConfigFile;
using simtest::SimLink;
using ::testing::HasSubstr;

// Returns one probe section of the configuration. n is the section number, counted from 1, while
// the driver's probe index counts from 0, so section n is opened as index n - 1. An empty board
// name leaves the probe without a board.
std::string ProbeSection(int n, const std::string &firmware, const std::string &productId, int mode = 1,
                         const std::string &board = "Board1") {
  // snprintf cuts off a section longer than 299 characters without an error, so long firmware or
  // board names need a larger buffer.
  char text[300];
  std::snprintf(text, sizeof text,
                "[Probe%d]\nserial=SIMPROBE%02d\nfirmware=%s\nproduct_id=%s\npower_up_mode=%d\nboard=%s\n", n, n,
                firmware.c_str(), productId.c_str(), mode, board.c_str());
  return text;
}

const std::string kOneBoard = "[Board1]\ndevice=0x413\npreset=blank\n";

TEST(ProbeSide, VersionRecordOfEachPreset) {
  struct Preset {
    const char *firmware;
    const char *productId;
    int v, j, s;
    int openCode;
  };
  // The rows sit on both sides of the limits: version 1 firmware turns from not latest to OK
  // between J12 and J13, version 2 between J21 and J23.
  const Preset presets[] = {
      {"V1J10S0", "0x3744", 1, 10, 0, status::kFirmwareTooOld},
      {"V1J12S3", "0x3744", 1, 12, 3, status::kFirmwareNotLatest},
      {"V1J13S4", "0x3744", 1, 13, 4, status::kOk},
      {"V2J12S1", "0x3748", 2, 12, 1, status::kFirmwareNotLatest},
      {"V2J14S2", "0x3748", 2, 14, 2, status::kFirmwareNotLatest},
      {"V2J21S0", "0x3748", 2, 21, 0, status::kFirmwareNotLatest},
      {"V2J23S5", "0x374B", 2, 23, 5, status::kOk},
      {"V2J27S1", "0x374B", 2, 27, 1, status::kOk},
      {"V2J28S2", "0x374B", 2, 28, 2, status::kOk},
      {"V2J40S7", "0x3748", 2, 40, 7, status::kOk},
  };
  std::string config = kOneBoard;
  int n = 0;
  // One board, wired to the first probe; the others have none.
  for (const Preset &p : presets) {
    // Counted up before use, so presets[i] becomes section i + 1 and the serial expected for index
    // 0 is SIMPROBE01.
    ++n;
    config += ProbeSection(n, p.firmware, p.productId, 1, n == 1 ? "Board1" : "");
  }
  SimConfigFile file(config);

  SimLink link;
  int count = 0;
  ASSERT_EQ(link.Dev().EnumerateProbes(simtest::DriverFolder(), &count, 0), status::kOk);
  ASSERT_EQ(count, 10);
  for (int i = 0; i < count; ++i) {
    const Preset &p = presets[i];
    SCOPED_TRACE(p.firmware);
    std::uint8_t record[vortin::kDeviceInfoSize];
    ASSERT_EQ(link.Dev().GetDeviceInfo(i, record, sizeof record), status::kOk);
    char serial[32];
    std::snprintf(serial, sizeof serial, "SIMPROBE%02d", i + 1);
    EXPECT_EQ(SerialFromDeviceInfo(record), serial);

    // Opening may report old firmware, yet the version fields are checked for those rows as well:
    // they must be filled in even when the code is not kOk.
    EXPECT_EQ(link.Dev().OpenProbe({}, i), p.openCode);
    EXPECT_EQ(link.Dev().Version().V, p.v);
    EXPECT_EQ(link.Dev().Version().J, p.j);
    EXPECT_EQ(link.Dev().Version().S, p.s);
    // Base 16 makes stoi accept the 0x prefix of the configuration text.
    EXPECT_EQ(link.Dev().Version().productId, std::stoi(p.productId, nullptr, 16));
    link.Dev().CloseProbe();
  }
}

TEST(ProbeSide, ModesAndLeaveCommands) {
  SimConfigFile file(kOneBoard + ProbeSection(1, "V2J40S7", "0x3748", 0) +
                     ProbeSection(2, "V2J40S7", "0x3748", 3, "") + ProbeSection(3, "V2J40S7", "0x3748", 4, ""));
  struct Case {
    int index, powerUp;
    std::initializer_list<std::uint8_t> leave;
    int after;
  };
  // The same leave command differs by mode: F3 07 takes mode 0 to mode 1 but leaves mode 4 as it
  // is.
  for (const Case &c : {Case{0, 0, {0xF3, 0x07}, 1}, Case{1, 3, {0xF4, 0x01}, 1}, Case{2, 4, {0xF3, 0x07}, 4}}) {
    SCOPED_TRACE(c.powerUp);
    SimLink link;
    ASSERT_EQ(link.Open(c.index), status::kOk);
    int mode = -1;
    ASSERT_EQ(link.GetMode(mode), status::kOk);
    EXPECT_EQ(mode, c.powerUp);
    // Debug commands are refused outside debug mode.
    std::uint32_t value;
    EXPECT_EQ(link.ReadDebug(HW_CPUID, value), status::kUnexpectedStatus);
    // A leave command has no data phase, hence the null buffer with length 0.
    EXPECT_EQ(link.Send(c.leave, 1, nullptr, 0, false), status::kOk);
    ASSERT_EQ(link.GetMode(mode), status::kOk);
    EXPECT_EQ(mode, c.after);
  }
  // Entering debug gives mode 2, and leaving it ends in mode 1, not in the power-up mode 0 that
  // this probe is configured with.
  SimLink link;
  ASSERT_EQ(link.Open(0), status::kOk);
  ASSERT_EQ(link.EnterDebug(), status::kOk);
  int mode = -1;
  ASSERT_EQ(link.GetMode(mode), status::kOk);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(link.ExitDebug(), status::kOk);
  ASSERT_EQ(link.GetMode(mode), status::kOk);
  EXPECT_EQ(mode, 1);
}

// Fixture with one probe in debug mode on one board. Strict mode is on by default, so a block that
// breaks the rules fails instead of passing unnoticed. Both constructor arguments have defaults
// because the test framework creates fixtures without arguments.
struct ConnectedBoard : ::testing::Test {
  explicit ConnectedBoard(const std::string &board = kOneBoard, const std::string &simulator = "[Simulator]\nstrict=1\n")
      : file(simulator + board + ProbeSection(1, "V2J40S7", "0x3748")) {}
  // Connecting is done here and not in the constructor, because ASSERT macros return from the
  // function and cannot be used in a constructor.
  void SetUp() override {
    ASSERT_EQ(link.Open(), status::kOk);
    ASSERT_EQ(link.EnterDebug(), status::kOk);
  }
  // Declared before link, so the configuration exists before the link is constructed and is
  // destroyed after it.
  SimConfigFile file;
  SimLink link;
};

using MemoryCommands = ConnectedBoard;

TEST_F(MemoryCommands, WordsAndBytesRoundTripThroughRam) {
  std::uint8_t out[64], in[64] = {};
  // The values run from 1 to 190 without repeating, so a shifted or swapped byte shows up in the
  // comparison.
  for (int i = 0; i < 64; ++i) out[i] = static_cast<std::uint8_t>(i * 3 + 1);
  ASSERT_EQ(link.WriteMemory32(0x20000400, out, 64), status::kOk);
  ASSERT_EQ(link.ReadMemory32(0x20000400, in, 64), status::kOk);
  EXPECT_EQ(std::memcmp(in, out, 64), 0);

  // 8-bit commands at an odd address; a single byte moves a two-byte data phase.
  std::uint8_t bytes[3] = {0xAA, 0xBB, 0xCC};
  // Address bytes 03 04 00 20 mean 0x20000403, and the count 03 00 covers 0x20000403 to
  // 0x20000405.
  ASSERT_EQ(link.Send({0xF2, 0x0D, 0x03, 0x04, 0x00, 0x20, 0x03, 0x00, 0x00}, 0, bytes, 3, false), status::kOk);
  std::uint8_t one[2] = {0xDD, 0x00};
  // Writes 0x20000406 only. The second byte of the data phase is padding and must not reach
  // 0x20000407, which is why out[7] is expected there below.
  ASSERT_EQ(link.Send({0xF2, 0x0D, 0x06, 0x04, 0x00, 0x20, 0x01, 0x00, 0x00}, 0, one, 2, false), status::kOk);
  std::uint8_t back[8] = {};
  ASSERT_EQ(link.Send({0xF2, 0x0C, 0x02, 0x04, 0x00, 0x20, 0x06, 0x00, 0x00}, 1, back, 6, false), status::kOk);
  EXPECT_THAT(std::vector<std::uint8_t>(back, back + 6), ::testing::ElementsAre(out[2], 0xAA, 0xBB, 0xCC, 0xDD, out[7]));
  // Filled with 0x55 so that the zero expected in the second byte must come from the transfer.
  std::uint8_t single[2] = {0x55, 0x55};
  ASSERT_EQ(link.Send({0xF2, 0x0C, 0x04, 0x04, 0x00, 0x20, 0x01, 0x00, 0x00}, 1, single, 2, false), status::kOk);
  EXPECT_EQ(single[0], 0xBB);
  EXPECT_EQ(single[1], 0x00);
  EXPECT_EQ(link.Query("violations"), "OK 0");
}

TEST_F(MemoryCommands, ReadingPastTheEndOfRamFaultsAtTheFirstMissingAddress) {
  // 0x413 has 128 KB of RAM at 0x20000000. RAM ends on a 1 KB boundary, which a 32-bit command
  // never crosses: the 8-bit command reads across it.
  std::uint8_t in[16];
  // A nonzero fill shows that the bytes past the end of RAM are returned as zeros, not merely left
  // untouched.
  std::memset(in, 0x77, sizeof in);
  // Starts at 0x2001FFF8, so the first 8 of the 16 bytes exist and the other 8 begin at
  // 0x20020000. The send itself succeeds; the fault is reported only by the transfer status asked
  // for next.
  ASSERT_EQ(link.Send({0xF2, 0x0C, 0xF8, 0xFF, 0x01, 0x20, 0x10, 0x00, 0x00}, 1, in, 16, false), status::kOk);
  std::uint32_t fault = 0;
  EXPECT_EQ(link.TransferStatus(&fault), status::kApFault);
  EXPECT_EQ(fault, 0x20020000u);
  EXPECT_THAT(std::vector<std::uint8_t>(in + 8, in + 16), ::testing::Each(0));
  // The next good transfer clears the fault word.
  EXPECT_EQ(link.ReadMemory32(0x20000000, in, 16, &fault), status::kOk);
  EXPECT_EQ(fault, 0u);
}

TEST_F(MemoryCommands, StrictModeRefusesBlocksThatBreakTheRules) {
  std::uint8_t in[16];
  // Misaligned and 1 KB-crossing 32-bit reads, an 8-bit read of 65 bytes.
  EXPECT_EQ(link.ReadMemory32(0x20000002, in, 8), status::kUsbError);
  EXPECT_EQ(link.ReadMemory32(0x200003F8, in, 16), status::kUsbError);
  std::uint8_t big[65];
  EXPECT_EQ(link.Send({0xF2, 0x0C, 0x00, 0x00, 0x00, 0x20, 65, 0x00, 0x00}, 1, big, 65, false), status::kUsbError);
  // Each of the three refused blocks is counted once.
  EXPECT_EQ(link.Query("violations"), "OK 3");
}

TEST(IdentificationRegisters, EveryModelledDeviceAnswersWhereTheProgramLooks) {
  struct Device {
    const char *id;
    std::uint32_t idAddress;
    std::uint32_t idWord;
    std::uint32_t sizeAddress;  // 0: no flash-size register
    std::uint32_t sizeMask;
    std::uint32_t size;
  };
  // The mask picks the half-word or byte that holds the flash size: for 0x413 the upper half of
  // 0x04000000 is 0x0400, or 1024. A size of 0, as for 0x436, is still compared, because only a
  // zero address skips the check.
  const Device devices[] = {
      {"0x413", 0xE0042000, 0x10076413, 0x1FFF7A20, 0xFFFF0000, 0x04000000},
      {"0x419", 0xE0042000, 0x10076419, 0x1FFF7A20, 0xFFFF0000, 0x08000000},
      {"0x451", 0xE0042000, 0x10016451, 0x1FF0F440, 0xFFFF0000, 0x08000000},
      {"0x415", 0xE0042000, 0x10076415, 0x1FFF75E0, 0x0000FFFF, 0x0400},
      {"0x470", 0xE0042000, 0x10006470, 0x1FFF75E0, 0x0000FFFF, 0x0800},
      {"0x460", 0x40015800, 0x20006460, 0x1FFF75E0, 0x0000FFFF, 0x0040},
      {"0x436", 0xE0042000, 0x10186436, 0x1FF800CC, 0x000000FF, 0x00},
      {"0x417", 0x40015800, 0x10006417, 0x1FF8007C, 0x000000FF, 0x40},
      {"0x410", 0xE0042000, 0x20036410, 0x1FFFF7E0, 0x0000FFFF, 128},
      {"0x422", 0xE0042000, 0x10016422, 0x1FFFF7CC, 0x0000FFFF, 256},
      {"0x440", 0x40015800, 0x20006440, 0x1FFFF7CC, 0x0000FFFF, 64},
      {"0x9A8", 0x40004000, 0x009A8000, 0, 0, 0},
      {"0x495", 0xE0042000, 0x20016495, 0, 0, 0},
      {"0x450", 0x5C001000, 0x10030450, 0, 0, 0},
  };
  std::string config = "[Simulator]\nstrict=1\n";
  int n = 0;
  for (const Device &d : devices) {
    ++n;
    // Board and probe share a number, so opening index i reaches devices[i].
    config += "[Board" + std::to_string(n) + "]\ndevice=" + d.id + "\npreset=blank\n";
    config += ProbeSection(n, "V2J40S7", "0x3748", 1, "Board" + std::to_string(n));
  }
  SimConfigFile file(config);
  for (int i = 0; i < n; ++i) {
    const Device &d = devices[i];
    SCOPED_TRACE(d.id);
    SimLink link;
    ASSERT_EQ(link.Open(i), status::kOk);
    ASSERT_EQ(link.EnterDebug(), status::kOk);
    const std::uint32_t cpuid = link.ReadDebug(HW_CPUID);
    // Bits 16 to 19 of CPUID give the architecture: 0xC is Armv6-M, so a Cortex-M0 value of
    // 0x410CC200 matches and a Cortex-M4 value of 0x410FC241, with 0xF, does not.
    const bool armv6m = ((cpuid >> 16) & 0xF) == 0xC;
    // In this table the ID address 0x40015800 belongs to exactly the Armv6-M devices; a new row
    // must keep to that or this check fails.
    EXPECT_EQ(armv6m, d.idAddress == 0x40015800);
    EXPECT_EQ(link.ReadDebug(d.idAddress), d.idWord);
    if (d.sizeAddress) {
      EXPECT_EQ(link.ReadDebug(d.sizeAddress) & d.sizeMask, d.size);
    }
    // The ID search of an Armv7-M device reads every place; none of them faults.
    for (std::uint32_t a : {0xE0042000u, 0x5C001000u, 0xE00E1000u, 0x40004000u, 0xE0044000u}) {
      std::uint32_t v;
      if (!armv6m) {
        EXPECT_EQ(link.ReadDebug(a, v), status::kOk) << std::hex << a;
      }
    }
    EXPECT_EQ(link.Query("violations"), "OK 0");
  }
}

// Loads the library from the mass driver folder. Opening, entering debug and reading work as
// before, but device information is not supported.
TEST(MassExportSet, OpensAndSendsThroughTheMassCalls) {
  SimConfigFile file(kOneBoard + ProbeSection(1, "V2J40S7", "0x3748"));
  SimLink link(simtest::MassDriverFolder());
  ASSERT_EQ(link.Open(), status::kOk);
  EXPECT_EQ(link.Dev().DriverFlavour(), DbgDev::kMass);
  std::uint8_t record[vortin::kDeviceInfoSize];
  EXPECT_EQ(link.Dev().GetDeviceInfo(0, record, sizeof record), status::kNotSupported);
  ASSERT_EQ(link.EnterDebug(), status::kOk);
  EXPECT_EQ(link.ReadDebug(0xE0042000), 0x10076413u);
}

}  // namespace

namespace {

// The clock starts after connecting, so only the 40 reads are measured. They must take at least 40
// * 125 = 5000 microseconds; with no upper limit, a slow machine cannot fail the test.
TEST(Timing, RealisticProfileCostsAUsbRoundTripPerCommand) {
  SimConfigFile file("[Simulator]\ntiming=realistic\n" + kOneBoard + ProbeSection(1, "V2J40S7", "0x3748"));
  SimLink link;
  ASSERT_EQ(link.Open(), status::kOk);
  ASSERT_EQ(link.EnterDebug(), status::kOk);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) link.ReadDebug(0xE0042000);
  // At least the USB frame scheduling of every command; never less, whatever the machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(40 * 125));
}

}  // namespace

namespace {

// Loads the library directly, without SimLink, to compare its exported version with the build's
// version macros.
TEST(LibraryVersion, IsThePackageVersion) {
  void *handle = dlopen((simtest::DriverFolder() / vortin::kDriverLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // decltype takes the pointer type from the declared function, so the cast follows any change to
  // its signature.
  auto version = reinterpret_cast<decltype(&Vortin_GetLibraryVersion)>(dlsym(handle, "Vortin_GetLibraryVersion"));
  ASSERT_NE(version, nullptr);
  // Starting at -1 makes an element that the call leaves unwritten differ from a version number.
  // The fourth element is not compared.
  int v[4] = {-1, -1, -1, -1};
  version(v);
  EXPECT_EQ(v[0], DRAVIL_VERSION_MAJOR);
  EXPECT_EQ(v[1], DRAVIL_VERSION_MINOR);
  EXPECT_EQ(v[2], DRAVIL_VERSION_PATCH);
  dlclose(handle);
}

}  // namespace
