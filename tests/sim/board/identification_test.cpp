// What the program reads to identify each modelled device, read as it reads it.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <set>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "sim/board/demo_image.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace {

// Checks that simulated boards answer reads and writes the way the identifying program expects.
// The device table drives three of the tests, each of which builds a fresh TestBoard per row, and
// it also supplies the IDs that ReadDeviceId accepts as known. Other tests change BoardOptions
// before the board is built, because the options take effect at construction, then read back
// through the debug side. The last test loads each core's bus into a Unicorn engine and compares
// the CPU's view with the debug port's.
struct Expected {
  std::uint16_t id;
  // The whole word as ReadDeviceId leaves it, with the ID in the low 12 bits; a word found at
  // HW_DEVICE_ID_0X9A8 is compared after its shift.
  std::uint32_t idWord;
  std::uint32_t sizeAddress;  // 0: the program does not read the size
  // Width of the size field, used as (1u << sizeBits) - 1, so it must stay below 32.
  unsigned sizeBits;
  // Raw field content: Kbytes on most rows, but a code on 0x436, so it cannot be used as a size
  // without knowing the device.
  std::uint32_t size;
  std::uint32_t ramBase;
  std::uint32_t pastRam;      // first address past the RAM the view runs through
};

// One row per device model: the first test compares the row count with AllDeviceModels(), so a new
// model needs a row here, which also makes its ID known to ReadDeviceId. pastRam is exclusive: for
// 0x410, 0x20005000 - 0x20000000 is 20 Kbytes of RAM.
const Expected kDevices[] = {
    {0x410, 0x20036410, 0x1FFFF7E0, 16, 128, 0x20000000, 0x20005000},
    {0x413, 0x10076413, 0x1FFF7A22, 16, 1024, 0x20000000, 0x20020000},
    {0x415, 0x10076415, 0x1FFF75E0, 16, 1024, 0x20000000, 0x20018000},
    {0x417, 0x10006417, 0x1FF8007C, 8, 64, 0x20000000, 0x20002000},
    {0x419, 0x10076419, 0x1FFF7A22, 16, 2048, 0x20000000, 0x20030000},
    {0x422, 0x10016422, 0x1FFFF7CC, 16, 256, 0x20000000, 0x2000A000},
    {0x430, 0x10006430, 0x1FFFF7E0, 16, 1024, 0x20000000, 0x20018000},
    {0x436, 0x10186436, 0x1FF800CC, 8, 0, 0x20000000, 0x2000C000},  // code 0: 384 Kbytes
    {0x440, 0x20006440, 0x1FFFF7CC, 16, 64, 0x20000000, 0x20002000},
    {0x450, 0x10030450, 0, 0, 0, 0x24000000, 0x24080000},
    {0x451, 0x10016451, 0x1FF0F442, 16, 2048, 0x20000000, 0x20080000},
    {0x460, 0x20006460, 0x1FFF75E0, 16, 64, 0x20000000, 0x20009000},
    {0x470, 0x10006470, 0x1FFF75E0, 16, 2048, 0x20000000, 0x20030000},
    {0x495, 0x20016495, 0, 0, 0, 0x20000000, 0x20040000},  // SRAM2a and 2b follow SRAM1
    {0x9A8, 0x000009A8, 0, 0, 0, 0x20000000, 0x20002000},
    {0x9B0, 0x000009B0, 0, 0, 0, 0x20000000, 0x20004000},
};

// Labels a device in failure traces, for example "0x413". Even a full 16-bit value needs only six
// characters and the terminator, so eight bytes are enough.
std::string Name(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%03X", id);
  return text;
}

// The program's search: Armv6-M reads 0x40015800 only; Armv7-M walks the five locations and takes
// the first word whose low 12 bits are a known ID.
bool ReadDeviceId(TestBoard &board, std::uint32_t &word, int core = 0) {
  // Built once, on the first call, from the same table the tests compare against.
  static const std::set<std::uint32_t> known = [] {
    std::set<std::uint32_t> ids;
    for (const Expected &e : kDevices) ids.insert(e.id);
    return ids;
  }();
  // Here the result only says that the read was answered; the ID is not looked up in the known
  // set, so the caller has to compare the word.
  if (IsArmv6m(board.hardware.CoreTypeOf(core))) return board.Read(HW_DBGMCU_V6_IDCODE, word, core);
  const std::uint32_t chain[] = {HW_DBGMCU_IDCODE, HW_DBGMCU_IDCODE_0X450, HW_DBGMCU_IDCODE_0X450_M4,
                                 HW_DEVICE_ID_0X9A8, HW_DEVICE_ID_ALT};
  for (std::uint32_t address : chain) {
    if (!board.Read(address, word, core)) return false;  // every location must answer
    // The shift comes before the lookup, since the mask takes the low 12 bits; the caller also
    // receives the shifted word.
    if (address == HW_DEVICE_ID_0X9A8) word >>= HW_DEVICE_ID_0X9A8_SHIFT;
    // 0x10076413 masked to 12 bits gives 0x413, which is known. An empty location that reads 0
    // matches no row, so the walk goes on.
    if (known.count(word & HW_DEVICE_ID_MASK)) return true;
  }
  return false;
}

TEST(IdentificationTest, EveryDeviceAnswersAsTheProgramReadsIt) {
  // Stops the test at once if a model has no row, as the loop below could not notice a device
  // missing from the table.
  ASSERT_EQ(AllDeviceModels().size(), std::size(kDevices));
  for (const Expected &e : kDevices) {
    SCOPED_TRACE(Name(e.id));
    TestBoard board(e.id);
    const DeviceModel &model = board.hardware.Model();
    EXPECT_EQ(model.id, e.id);
    std::uint32_t word = 0;
    ASSERT_TRUE(ReadDeviceId(board, word));
    EXPECT_EQ(word, e.idWord) << "ID and default revision";

    if (e.sizeAddress != 0) {
      // A word read even for the 16-bit registers at odd half-word addresses.
      std::uint32_t raw = 0;
      ASSERT_TRUE(board.Read(e.sizeAddress, raw)) << "the bytes after the size register are readable";
      // Drops the neighbouring bytes that came with the word: a 16-bit field keeps 0xFFFF, an
      // 8-bit one 0xFF.
      EXPECT_EQ(raw & ((1u << e.sizeBits) - 1), e.size);
    }

    EXPECT_EQ(model.ramBase, e.ramBase);
    std::uint32_t value = 0;
    // Together with the read at pastRam below, this pins the end of RAM to the exact word: for
    // 0x410, 0x20004FFC answers and 0x20005000 does not.
    EXPECT_TRUE(board.Read(e.pastRam - 4, value)) << "last word of RAM";
    EXPECT_EQ(value, 0xA5A5A5A5u) << "power-on pattern";
    EXPECT_FALSE(board.Read(e.pastRam, value)) << "first address past RAM";
    EXPECT_FALSE(board.Read(0xE0100000, value)) << "above the private peripheral bus";
    EXPECT_FALSE(board.Read(0x60000000, value)) << "no external memory";
    ASSERT_TRUE(board.Read(0x40007400, value)) << "reserved peripheral space";
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(board.Read(0x08000000, value));
    // Erased flash does not look the same everywhere: models with erasedValue 0 read as zeros, the
    // others as all ones.
    EXPECT_EQ(value, model.erasedValue == 0 ? 0u : 0xFFFFFFFFu) << "blank flash";
  }
}

TEST(IdentificationTest, OnlyTheArmv6mLocationAnswersOnArmv6mCores) {
  for (std::uint16_t id : {0x417, 0x440, 0x460}) {
    SCOPED_TRACE(Name(id));
    TestBoard board(id);
    // Starts at 1 so that the zero expected below must have come from the read.
    std::uint32_t value = 1;
    ASSERT_TRUE(board.Read(HW_DBGMCU_IDCODE, value));
    EXPECT_EQ(value, 0u) << "the private peripheral bus reads as zero";
    EXPECT_EQ(board.Read(HW_DBGMCU_V6_IDCODE) & 0xFFF, id);
  }
}

TEST(IdentificationTest, BoardOptionsChangeWhatIsRead) {
  struct Case {
    const char *what;
    std::uint16_t device;
    // Replaces the upper half of the ID word; -1 keeps the device's default.
    std::int32_t revision;
    // Address the ID is moved to; 0 leaves it where the device normally has it.
    std::uint32_t idLocation;
    // Flash size in Kbytes, whatever form the register uses; 0 keeps the device's default.
    std::uint32_t flashKb;
    std::uint32_t readAt;
    std::uint32_t mask;
    std::uint32_t expected;
  };
  // Revision 0x1003 replaces the upper half of 0x10076413 and gives 0x10036413. At the shifted
  // location the 32-bit word is 0x76413000: the top digits fall off, but the ID survives in bits
  // 12 to 23. On 0x436 the size is a code, so 256 Kbytes reads as 1 where the default 384 reads as
  // 0.
  const Case cases[] = {
      {"revision", 0x413, 0x1003, 0, 0, HW_DBGMCU_IDCODE, ~0u, 0x10036413},
      {"ID moved to the last location", 0x413, -1, HW_DEVICE_ID_ALT, 0, HW_DEVICE_ID_ALT, ~0u, 0x10076413},
      {"old location then empty", 0x413, -1, HW_DEVICE_ID_ALT, 0, HW_DBGMCU_IDCODE, ~0u, 0},
      {"ID at the shifted location", 0x413, -1, HW_DEVICE_ID_0X9A8, 0, HW_DEVICE_ID_0X9A8, ~0u, 0x10076413u << 12},
      {"ID at the second-core view", 0x419, -1, HW_DBGMCU_IDCODE_0X450_M4, 0, HW_DBGMCU_IDCODE_0X450_M4, ~0u,
       0x10076419},
      {"flash size in Kbytes", 0x419, -1, 0, 1024, 0x1FFF7A22, 0xFFFF, 1024},
      {"flash size as a code", 0x436, -1, 0, 256, 0x1FF800CC, 0xFF, 1},
      {"an Armv6-M revision", 0x440, 0x1000, 0, 0, HW_DBGMCU_V6_IDCODE, ~0u, 0x10006440},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BoardOptions options = TestBoard::Options(c.device);
    options.revision = c.revision;
    options.idLocation = c.idLocation;
    options.flashKb = c.flashKb;
    TestBoard board(options);
    EXPECT_EQ(board.Read(c.readAt) & c.mask, c.expected);
  }

  BoardOptions half = TestBoard::Options(0x419);
  // Half of the 2048 Kbytes in the table, so flash should end at 0x08000000 + 0x100000 =
  // 0x08100000.
  half.flashKb = 1024;
  half.factoryWords[0x1FFF7BF0] = 0xFFFFFFFF;
  TestBoard board(half);
  std::uint32_t value = 0;
  EXPECT_TRUE(board.Read(0x080FFFFC, value));
  EXPECT_FALSE(board.Read(0x08100000, value)) << "the flash ends at its configured size";
  EXPECT_EQ(board.Read(0x1FFF7BF0), 0xFFFFFFFFu) << "factory word override";
  // The write is answered without a bus error and then dropped, so only the read back shows that
  // the word is protected.
  EXPECT_TRUE(board.Write(0x1FFF7BF0, 0));
  EXPECT_EQ(board.Read(0x1FFF7BF0), 0xFFFFFFFFu) << "factory words are read-only";
}

// Every address the connect, disconnect, watchdog-refresh and trace set-up sequences write, by
// device, read-modify-written through access port 0 as the program does.
TEST(IdentificationTest, EveryAddressTheProgramWritesAcceptsTheWrite) {
  // The 0x450 list differs from this one in its first four addresses and shares the last two.
  const std::uint32_t watchdogs[] = {0x40003000, 0x40003004, 0x40003008, 0x40003010, 0x40002C04, 0x40002C00};
  const std::uint32_t watchdogs450[] = {0x58004800, 0x58004804, 0x58004C00, 0x58004C04, 0x40002C04, 0x40002C00};
  // DEMCR, the first write of the trace set-up, is the core's.
  const std::uint32_t trace[] = {0xE0040004, 0xE0040010, 0xE00400F0, 0xE0040304,
                                 0xE0000FB0, 0xE0000E80, 0xE0000E00, 0xE0000E40, 0xE0001000, 0xE0042004};
  for (const Expected &e : kDevices) {
    SCOPED_TRACE(Name(e.id));
    TestBoard board(e.id);
    std::vector<std::uint32_t> addresses;
    // Addresses particular to the device. An empty case is deliberate: 0x9A8 and 0x460 add nothing
    // here, though both still get the common writes added below.
    switch (e.id) {
      case 0x417: addresses = {0x40021034, 0x40021044, 0x40015808, 0x40015804}; break;
      case 0x440: addresses = {0x40021018, 0x40015808, 0x40015804}; break;
      case 0x495: addresses = {0xE0042008, 0xE0042004, HW_0X495_PWR_CR4, HW_0X495_FLASH_SFR}; break;
      case 0x450: addresses = {0xE0042004, 0x58000500, 0x58000528, 0x580244F4, 0x180244DC}; break;
      case 0x9A8: case 0x460: break;
      default: addresses = {0xE0042008, 0xE0042004}; break;
    }
    if (e.id == 0x450) {
      addresses.insert(addresses.end(), std::begin(watchdogs450), std::end(watchdogs450));
    } else if (e.id != 0x9A8) {
      addresses.insert(addresses.end(), std::begin(watchdogs), std::end(watchdogs));
    }
    // The trace registers are tried only on cores that are not Armv6-M.
    if (!IsArmv6m(board.hardware.CoreTypeOf(0))) {
      addresses.insert(addresses.end(), std::begin(trace), std::end(trace));
    }
    // May repeat an address already in the list: on 0x410 it is there three times and is simply
    // written again.
    addresses.push_back(0xE0042004);  // the disconnect's undo, on every device
    for (std::uint32_t address : addresses) {
      std::uint32_t value = 0;
      EXPECT_TRUE(board.Read(address, value)) << std::hex << address;
      // Sets the low three bits and keeps the rest as read. EXPECT rather than ASSERT lets the
      // loop go on, so one run reports every address that refuses.
      EXPECT_TRUE(board.Write(address, value | 0x7)) << std::hex << address;
    }
    EXPECT_EQ(board.services.resetRequests, 0) << "the refresh sequence never trips a watchdog";
  }
}

TEST(IdentificationTest, DebugUnitKeepsTheConnectBitsAndHonoursItsClock) {
  TestBoard board(0x410);
  ASSERT_TRUE(board.Write(HW_DBGMCU_CR, board.Read(HW_DBGMCU_CR) | 0x107));
  ASSERT_TRUE(board.Write(HW_DBGMCU_APB1_FZ, board.Read(HW_DBGMCU_APB1_FZ) | 0x1800));
  EXPECT_EQ(board.Read(HW_DBGMCU_CR), 0x107u);
  EXPECT_EQ(board.Read(HW_DBGMCU_APB1_FZ), 0x1800u);
  // The simulator's own accessor must agree with what the debug port reads back.
  EXPECT_EQ(board.hardware.DebugUnitControl(), 0x107u);
  board.hardware.SystemReset();
  EXPECT_EQ(board.Read(HW_DBGMCU_CR), 0x107u) << "only a power-on resets the debug unit";
  board.hardware.PowerOnReset();
  EXPECT_EQ(board.Read(HW_DBGMCU_CR), 0u);

  // 0x417: the debug unit takes writes only once its clock is on.
  TestBoard gated(0x417);
  // The write is accepted on the bus but has no effect, so success alone does not prove that the
  // register changed.
  ASSERT_TRUE(gated.Write(HW_DBGMCU_V6_APB1_FZ, 0x1800));
  EXPECT_EQ(gated.Read(HW_DBGMCU_V6_APB1_FZ), 0u);
  // Bit 22 turns on the debug unit's clock; the same write as before then sticks.
  ASSERT_TRUE(gated.Write(0x40021034, 1u << 22));
  ASSERT_TRUE(gated.Write(HW_DBGMCU_V6_APB1_FZ, 0x1800));
  EXPECT_EQ(gated.Read(HW_DBGMCU_V6_APB1_FZ), 0x1800u);
  EXPECT_EQ(gated.Read(HW_DBGMCU_V6_IDCODE), 0x10006417u) << "the ID reads without the clock";
}

TEST(IdentificationTest, SecondCoresSeeTheirOwnViews) {
  BoardOptions pelar = TestBoard::Options(0x495);
  TestBoard p(pelar);
  ASSERT_EQ(p.hardware.CoreCount(), 2);
  EXPECT_EQ(p.hardware.CoreTypeOf(1), CoreType::kM0Plus);
  std::uint32_t word = 0;
  // Core 1 is an M0+, so ReadDeviceId takes its Armv6-M branch even though core 0 belongs to the
  // same board.
  ASSERT_TRUE(ReadDeviceId(p, word, 1));
  EXPECT_EQ(word, 0x20016495u) << "the second core reads the ID where Armv6-M cores look";
  EXPECT_EQ(p.Read(HW_0X495_FLASH_SFR) & HW_0X495_FLASH_SFR_DDS, 0u);
  ASSERT_TRUE(p.Write(HW_0X495_PWR_CR4, HW_0X495_PWR_CR4_C2BOOT));
  p.hardware.SystemReset();
  EXPECT_EQ(p.Read(HW_0X495_PWR_CR4), HW_0X495_PWR_CR4_C2BOOT) << "C2BOOT survives a system reset";

  BoardOptions orvik = TestBoard::Options(0x450);
  EXPECT_EQ(TestBoard(orvik).hardware.CoreCount(), 1) << "single-core variant";
  // The same options with one field changed, which shows that the second core is opt-in on this
  // device.
  orvik.dualCore = true;
  TestBoard o(orvik);
  ASSERT_EQ(o.hardware.CoreCount(), 2);
  ASSERT_TRUE(ReadDeviceId(o, word, 1));
  EXPECT_EQ(word, 0x10030450u);
  // The same address read through each core's own bus: core 1 sees the ID, core 0 reads zero
  // without a bus error.
  EXPECT_EQ(o.Read(HW_DBGMCU_IDCODE_0X450_M4, 1), 0x10030450u);
  EXPECT_EQ(o.Read(HW_DBGMCU_IDCODE_0X450_M4, 0), 0u) << "the M7 has nothing there";
  EXPECT_EQ(o.Read(0x58000500), 0u) << "the package word needs its block's clock";
  // Bit 1 enables the clock; before this write the package word reads 0.
  ASSERT_TRUE(o.Write(0x580244F4, 1u << 1));
  EXPECT_EQ(o.Read(0x58000500), 1u << 16) << "second core present";
  EXPECT_EQ(o.Read(0x1FF095F0) & 0xFFFF, 0x0900u) << "system memory version";
}

TEST(IdentificationTest, DemoPresetPreloadsTheImageAndTheCommandWord) {
  BoardOptions options = TestBoard::Options(0x413);
  options.preset = "demo";
  options.firmwareCommand = HW_DEMO_COMMAND_SPIN;
  TestBoard board(options);
  const FirmwareImage image = DemoImage(false);
  // LoadLe32 below needs four bytes; eight also covers the initial stack pointer and reset vector
  // that start a Cortex-M image.
  ASSERT_GE(image.size, 8u);
  const std::uint32_t first = LoadLe32(image.data);
  EXPECT_EQ(board.Read(0x08000000), first);
  EXPECT_EQ(board.Read(0x00000000), first) << "the boot alias";
  EXPECT_EQ(board.Read(0x20000000 + HW_DEMO_COMMAND_OFFSET), HW_DEMO_COMMAND_SPIN);
  // Preloading touches only the command word; the counter beside it still holds the power-on
  // pattern.
  EXPECT_EQ(board.Read(0x20000000 + HW_DEMO_COUNTER_OFFSET), 0xA5A5A5A5u);
}

// The whole map of every device, overlaps and small blocks included, goes into CPU engines, one
// per core over the shared system bus, and a core reads through it what the debug port reads.
TEST(IdentificationTest, EveryDevicesMapGoesIntoItsCoresEngines) {
  for (const Expected &e : kDevices) {
    SCOPED_TRACE(Name(e.id));
    BoardOptions options = TestBoard::Options(e.id);
    // Set for every device; CoreCount() then decides how many engines are made, so single-core
    // devices go round the loop once.
    options.dualCore = true;
    TestBoard board(options);
    for (int core = 0; core < board.hardware.CoreCount(); ++core) {
      uc_engine *uc = nullptr;
      ASSERT_EQ(uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc), UC_ERR_OK);
      // Unicorn maps whole 4-Kbyte pages only, which makes small or overlapping blocks the hard
      // part of this call.
      EXPECT_TRUE(board.coreBuses[core]->MapInto(uc));
      std::uint32_t cpu = 0;
      // Picks an address where this core is expected to find its ID, so the comparison is not made
      // on an arbitrary register.
      const std::uint32_t where = IsArmv6m(board.hardware.CoreTypeOf(core)) ? HW_DBGMCU_V6_IDCODE
                                  : e.id == 0x9A8                        ? HW_DEVICE_ID_0X9A8
                                  : e.id == 0x450                        ? HW_DBGMCU_IDCODE_0X450
                                                                         : HW_DBGMCU_IDCODE;
      EXPECT_EQ(uc_mem_read(uc, where, &cpu, 4), UC_ERR_OK);
      EXPECT_EQ(cpu, board.Read(where, core));
      EXPECT_EQ(uc_mem_read(uc, e.ramBase, &cpu, 4), UC_ERR_OK);
      EXPECT_EQ(cpu, 0xA5A5A5A5u);
      // Closed inside the loop, so the engine is gone before the board that filled it.
      uc_close(uc);
    }
  }
}

}  // namespace
}  // namespace sim
