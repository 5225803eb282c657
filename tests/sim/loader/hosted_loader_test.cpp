// The loaders of devices the simulator has no board of, run on the board of a device with the same
// controller and a flash of the same shape (size and erase unit; flash_kb gives the size): erase,
// program, verify, sum and read back, as for the boards' own loaders. The loader sees the host's
// RAM, so the plan of the host's table row is used; each file's fit into its own device's RAM is
// checked with the group's other files.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;

struct Hosted {
  const char *name;
  const char *loader;
  std::uint16_t host;
  const char *boardKeys;
  std::uint32_t flashSize;
  std::uint32_t lastSector;  // the size of the flash's last erase unit
  std::uint8_t erased;
};

// 0x1FFF7800 holds OPTR in 0x415's option image: DUALBANK clear gives one bank of 2-Kbyte pages.
// 0x452's loader reads its flash size at 0x1FF07A22, which a 0x413 board has only as a factory word.
const Hosted kHosted[] = {
    {"Device441On413", "0x441.qxldr", 0x413, "device=0x413", 1 * MB, 128 * KB, 0xFF},
    {"Device411On413", "0x411.qxldr", 0x413, "device=0x413", 1 * MB, 128 * KB, 0xFF},
    {"Device421On413", "0x421.qxldr", 0x413, "device=0x413\nflash_kb=512", 512 * KB, 128 * KB, 0xFF},
    {"Device431On413", "0x431.qxldr", 0x413, "device=0x413\nflash_kb=512", 512 * KB, 128 * KB, 0xFF},
    {"Device433On413", "0x433.qxldr", 0x413, "device=0x413\nflash_kb=512", 512 * KB, 128 * KB, 0xFF},
    {"Device423On413", "0x423.qxldr", 0x413, "device=0x413\nflash_kb=256", 256 * KB, 128 * KB, 0xFF},
    {"Device458On413", "0x458.qxldr", 0x413, "device=0x413\nflash_kb=128", 128 * KB, 64 * KB, 0xFF},
    // A 0x413 board has two banks beyond 1 Mbyte; 0x463's loader takes the size register's 1 Mbyte.
    {"Device463On413", "0x463.qxldr", 0x413, "device=0x413", 1 * MB, 128 * KB, 0xFF},
    {"Device434On419", "0x434.qxldr", 0x419, "device=0x419\nsysword.0x1FFF7BF0=0xFFFFFFFF", 2 * MB, 128 * KB, 0xFF},
    // 0x1FFFC008 holds OPTCR's upper half in 0x419's option image: DB1M set gives two 512-Kbyte banks.
    {"Device434TwoBanksOn419", "0x434_DB1M_On.qxldr", 0x419, "device=0x419\nflash_kb=1024\nsysword.0x1FFFC008=0x4FFF",
     1 * MB, 128 * KB, 0xFF},
    {"Device449On451", "0x449.qxldr", 0x451, "device=0x451\nflash_kb=1024", 1 * MB, 256 * KB, 0xFF},
    {"Device452On413", "0x452.qxldr", 0x413, "device=0x413\nflash_kb=512\nsysword.0x1FF07A20=0x02000000", 512 * KB,
     128 * KB, 0xFF},
    {"Device447On417", "0x447.qxldr", 0x417, "device=0x417\nflash_kb=192", 192 * KB, 128, 0x00},
    {"Device461On415", "0x461.qxldr", 0x415, "device=0x415", 1 * MB, 2 * KB, 0xFF},
    {"Device435On415", "0x435.qxldr", 0x415, "device=0x415\nflash_kb=256\nsysword.0x1FFF7800=0xFFCFF8AA", 256 * KB,
     2 * KB, 0xFF},
    {"Device462On415", "0x462.qxldr", 0x415, "device=0x415\nflash_kb=512\nsysword.0x1FFF7800=0xFFCFF8AA", 512 * KB,
     2 * KB, 0xFF},
    {"Device427On436", "0x427.qxldr", 0x436, "device=0x436\nflash_kb=256", 256 * KB, 256, 0x00},
    {"Device416On436", "0x416.qxldr", 0x436, "device=0x436\nflash_kb=128", 128 * KB, 256, 0x00},
    {"Device429On436", "0x429.qxldr", 0x436, "device=0x436\nflash_kb=128", 128 * KB, 256, 0x00},
    {"Device437On436", "0x437.qxldr", 0x436, "device=0x436\nflash_kb=512", 512 * KB, 256, 0x00},
    {"Device425On417", "0x425.qxldr", 0x417, "device=0x417\nflash_kb=32", 32 * KB, 128, 0x00},
    {"Device457On417", "0x457.qxldr", 0x417, "device=0x417\nflash_kb=16", 16 * KB, 128, 0x00},
    {"Device412On410", "0x412.qxldr", 0x410, "device=0x410\nflash_kb=32", 32 * KB, 1 * KB, 0xFF},
    {"Device420On410", "0x420.qxldr", 0x410, "device=0x410", 128 * KB, 1 * KB, 0xFF},
    {"Device444On440", "0x444.qxldr", 0x440, "device=0x440\nflash_kb=32", 32 * KB, 1 * KB, 0xFF},
    {"Device445On440", "0x445.qxldr", 0x440, "device=0x440\nflash_kb=32", 32 * KB, 1 * KB, 0xFF},
    {"Device414On422", "0x414.qxldr", 0x422, "device=0x422\nflash_kb=512", 512 * KB, 2 * KB, 0xFF},
    {"Device418On422", "0x418.qxldr", 0x422, "device=0x422", 256 * KB, 2 * KB, 0xFF},
    {"Device428On422", "0x428.qxldr", 0x422, "device=0x422\nflash_kb=512", 512 * KB, 2 * KB, 0xFF},
    {"Device432On422", "0x432.qxldr", 0x422, "device=0x422", 256 * KB, 2 * KB, 0xFF},
    {"Device438On422", "0x438.qxldr", 0x422, "device=0x422\nflash_kb=64", 64 * KB, 2 * KB, 0xFF},
    {"Device439On422", "0x439.qxldr", 0x422, "device=0x422\nflash_kb=64", 64 * KB, 2 * KB, 0xFF},
    {"Device446On422", "0x446.qxldr", 0x422, "device=0x422\nflash_kb=512", 512 * KB, 2 * KB, 0xFF},
    {"Device442On422", "0x442.qxldr", 0x422, "device=0x422", 256 * KB, 2 * KB, 0xFF},
    {"Device448On422", "0x448.qxldr", 0x422, "device=0x422\nflash_kb=128", 128 * KB, 2 * KB, 0xFF},
};

void PrintTo(const Hosted &h, std::ostream *out) { *out << h.name; }

class HostedFlashLoader : public ::testing::TestWithParam<Hosted> {
 protected:
  void SetUp() override { ASSERT_TRUE(board.Start(GetParam().loader, GetParam().host)); }
  bool Erased(std::uint32_t address, std::uint32_t length) {
    const std::vector<std::uint8_t> bytes = board.Read(address, length);
    return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == GetParam().erased; });
  }

  LoaderBoard board{std::string(GetParam().boardKeys) + "\npreset=blank"};
};

TEST_P(HostedFlashLoader, ErasesProgramsVerifiesAndSumsTheWholeFlash) {
  const Hosted &h = GetParam();
  const std::uint32_t end = kFlash + h.flashSize;
  const std::uint32_t last = end - h.lastSector;
  ASSERT_EQ(board.InitAnd("MassErase", {2}), 1u);
  ASSERT_TRUE(Erased(kFlash, h.flashSize));

  const std::vector<std::uint8_t> first = Pattern(0x200, 1), tail = Pattern(0x200, 2);
  ASSERT_TRUE(board.Program(kFlash, first));
  ASSERT_TRUE(board.Program(end - 0x200, tail));
  EXPECT_EQ(board.Read(kFlash, 0x200), first);
  EXPECT_EQ(board.Read(end - 0x200, 0x200), tail);
  ExpectVerifyOf(board, end - 0x200, tail);
  EXPECT_EQ(board.InitAnd("CheckSum", {kFlash, h.flashSize}),
            ByteSum(first) + ByteSum(tail) + std::uint32_t(h.erased) * (h.flashSize - 0x400));
  EXPECT_FALSE(board.Program(end - 4, Pattern(8, 3))) << "runs past the end of the flash";

  ASSERT_EQ(board.InitAnd("SectorErase", {last, end - 1, 2, 0}), 1u);
  EXPECT_TRUE(Erased(last, h.lastSector));
  EXPECT_EQ(board.Read(kFlash, 0x200), first) << "only the last erase unit";
  ASSERT_EQ(board.InitAnd("MassErase", {2}), 1u);
  EXPECT_TRUE(Erased(kFlash, h.flashSize));
}

INSTANTIATE_TEST_SUITE_P(Rows, HostedFlashLoader, ::testing::ValuesIn(kHosted),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
