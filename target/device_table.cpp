/*
 * Holds the fixed data of each known device in a table built at compile time, and looks rows up by
 * device ID. Every row starts in Row with the common columns and may pass through small builders
 * that add optional ones; a few devices have a function of their own for fields set outside the
 * builders. The lookup is a binary search, so the rows must stay in ascending ID order, which a
 * static_assert enforces. Columns that no builder sets stay empty optionals, which keeps them
 * apart from a stored 0.
 */
#include "target/device_table.h"

#include <algorithm>
#include <array>

namespace {

using R = PageCountRule;
using L = SectorList;
// Marks a row without a write-protection mask. It is not the same as 0 (the data-EEPROM rows) or
// 0xFFFFFFFF (0x442, 0x448), which are stored as real masks.
constexpr std::nullopt_t kNo = std::nullopt;

// A row with the common columns; the builders below add the rest.
constexpr DeviceRow Row(uint16_t id, uint32_t page_size, uint32_t count, R rule, uint32_t group,
                        uint32_t split, uint32_t ram, std::optional<uint32_t> wrp, uint32_t user,
                        const char *loader) {
  // Value initialisation clears the flags and numbers and empties the optionals, so a builder that
  // is not called leaves its column absent instead of undefined.
  DeviceRow r{};
  r.id = id;
  r.page_size = page_size;
  r.page_count = count;
  r.count_rule = rule;
  r.wrp_group_size = group;
  r.wrp_split_page = split;
  r.ram_size = ram;
  r.wrp_mask = wrp;
  r.user_option_mask = user;
  r.loader_file = loader;
  r.sector_list = L::kNone;
  r.access_port_count = 1;
  return r;
}

// The builders take a row by value and return the changed copy, which lets them nest inside the
// constexpr table. Each one writes fields of its own, so the order of nesting does not matter.
constexpr DeviceRow S(DeviceRow r) {
  r.sector_organised = true;
  return r;
}
constexpr DeviceRow D(DeviceRow r) {
  r.double_word = true;
  return r;
}
// Leaving out the last two arguments gives a device with one area. For 0x436 the first area is
// 6144 (0x1800) bytes from 0x08080000, so the second one at 0x08081800 follows it without a gap.
constexpr DeviceRow E(DeviceRow r, uint32_t size, uint32_t second_base = 0, uint32_t second_size = 0) {
  r.eeprom_size = size;
  r.eeprom2_base = second_base;
  r.eeprom2_size = second_size;
  return r;
}
constexpr DeviceRow Area(DeviceRow r, uint32_t mask) {
  r.area_mask = mask;
  return r;
}
// A size of 0, as 0x460 passes, is still a stored value and differs from a row that never calls
// this builder.
constexpr DeviceRow Bank(DeviceRow r, uint32_t size) {
  r.bank_size = size;
  return r;
}
constexpr DeviceRow Otp(DeviceRow r, uint32_t start, uint32_t end) {
  r.otp_start = start;
  r.otp_end = end;
  return r;
}
constexpr DeviceRow Sectors(DeviceRow r, L list) {
  r.sector_list = list;
  return r;
}
constexpr DeviceRow Volt(DeviceRow r, uint32_t range) {
  r.voltage_preset = range;
  return r;
}

// Sets otp_end by itself and leaves otp_start empty, so this row differs from the other
// sector-organised ones in the end address alone: 0x1FFF7A00 instead of 0x1FFF7A10.
constexpr DeviceRow Special421() {
  DeviceRow r = S(Row(0x421, 16384, 8, R::kFixed, 1, 0, 131072, 0xFF, 0xBB, "0x421.qxldr"));
  r.otp_end = 0x1FFF7A00;
  return r;
}
// The one row that sets ram_base, for which there is no builder. Its 16 pages of 131072 bytes make
// 2 Mbytes.
constexpr DeviceRow Special450() {
  DeviceRow r = Row(0x450, 131072, 16, R::kFixed, 1, 0, 524288, 0xFFFF, 0xFF, "0x450.qxldr");
  r.ram_base = 0x24000000;
  return Volt(Otp(Area(r, 0xFFF), 0x1FF0F000, 0x1FF0F410), 2);
}
// The one row with a bit in optcr_keep_mask. Its page count of 16 has to agree with the 16 entries
// of sector list C.
constexpr DeviceRow Special463() {
  DeviceRow r = Row(0x463, 16384, 16, R::kFixed, 1, 0, 327680, 0x7FFF, 0xBF, "0x463.qxldr");
  r.optcr_keep_mask = 0x10;
  return Volt(Otp(Sectors(r, L::kC), 0x1FFF7800, 0x1FFF7A10), 2);
}
// The one row with two access ports. Its page count is 0 because kQuarterFs takes it from the
// flash size: 1024 Kbytes would give 256 pages of 4 Kbytes.
constexpr DeviceRow Special495() {
  DeviceRow r = D(Row(0x495, 4096, 0, R::kQuarterFs, 1, 0, 196608, 0xFFFF, 0x0F8F7FFF, "0x495.qxldr"));
  r.access_port_count = 2;
  return Area(r, 0x1FF);
}

// Ascending by ID. Where a column depends on the flash size, the revision or a register, the
// row holds the default and ApplyDeviceRow the rule.
constexpr std::array kRows = {
    Row(0x410, 1024, 128, R::kFixed, 4, 0, 10240, kNo, 0x07, "0x410.qxldr"),
    S(Row(0x411, 16384, 12, R::kSpecial, 1, 0, 131072, 0xFFF, 0x3B, "0x411.qxldr")),
    Row(0x412, 1024, 32, R::kFixed, 4, 0, 4096, kNo, 0x07, "0x412.qxldr"),
    S(Row(0x413, 16384, 12, R::kSpecial, 1, 0, 131072, 0xFFF, 0x3B, "0x413.qxldr")),
    Row(0x414, 2048, 256, R::kFixed, 2, 61, 32768, kNo, 0x07, "0x414.qxldr"),
    D(Row(0x415, 2048, 0, R::kHalfFs, 1, 0, 98304, 0xFFFF, 0x7FFF, "0x415.qxldr")),
    E(Row(0x416, 256, 512, R::kFixed, 16, 0, 16384, 0, 0x7F, "0x416.qxldr"), 4096),
    E(Row(0x417, 128, 512, R::kFixed, 32, 0, 8192, 0, 0x807F, "0x417.qxldr"), 2048),
    Row(0x418, 2048, 128, R::kFixed, 2, 61, 20480, kNo, 0x07, "0x418.qxldr"),
    S(Row(0x419, 16384, 24, R::kSpecial, 1, 0, 196608, 0xFFFFFF, 0xBF, "0x419.qxldr")),
    Row(0x420, 1024, 128, R::kFixed, 4, 0, 8192, kNo, 0x07, "0x420.qxldr"),
    Special421(),
    Row(0x422, 2048, 128, R::kFixed, 2, 61, 40960, kNo, 0x77, "0x422.qxldr"),
    S(Row(0x423, 16384, 6, R::kSpecial, 1, 0, 65536, 0xFF, 0xBB, "0x423.qxldr")),
    E(Row(0x425, 128, 256, R::kFixed, 32, 0, 4096, 0, 0x807F, "0x425.qxldr"), 1024),
    E(Row(0x427, 256, 1024, R::kFixed, 16, 0, 16384, 0, 0xFF, "0x427.qxldr"), 8192),
    Row(0x428, 2048, 256, R::kFixed, 2, 61, 32768, kNo, 0x07, "0x428.qxldr"),
    E(Row(0x429, 256, 512, R::kFixed, 16, 0, 16384, 0, 0xFF, "0x429.qxldr"), 4096),
    Bank(Row(0x430, 2048, 512, R::kFixed, 2, 61, 98304, kNo, 0x0F, "0x430.qxldr"), 256 * 2048),
    S(Row(0x431, 16384, 8, R::kFixed, 1, 0, 65536, 0xFF, 0xBB, "0x431.qxldr")),
    Row(0x432, 2048, 128, R::kFixed, 2, 61, 32768, kNo, 0xF7, "0x432.qxldr"),
    S(Row(0x433, 16384, 8, R::kFixed, 1, 0, 65536, 0xFF, 0xBB, "0x433.qxldr")),
    S(Row(0x434, 16384, 24, R::kSpecial, 1, 0, 327680, 0xFFFFFF, 0xBF, "0x434.qxldr")),
    Area(D(Row(0x435, 2048, 0, R::kHalfFs, 1, 0, 49152, 0xFFFF, 0x7FFF, "0x435.qxldr")), 0x7FFF),
    E(Row(0x436, 256, 1536, R::kSpecial, 16, 0, 49152, 0, 0xFF, "0x436.qxldr"), 6144, 0x08081800, 6144),
    E(Row(0x437, 256, 2048, R::kFixed, 16, 0, 81920, 0, 0xFF, "0x437.qxldr"), 8192, 0x08081800, 8192),
    Row(0x438, 2048, 32, R::kFixed, 2, 0, 12288, 0xFFFF, 0x77, "0x438.qxldr"),
    Row(0x439, 2048, 32, R::kFixed, 2, 0, 16384, 0xFFFF, 0x77, "0x439.qxldr"),
    Row(0x440, 1024, 64, R::kFixed, 4, 0, 8192, 0xFFFF, 0x77, "0x440.qxldr"),
    S(Row(0x441, 16384, 12, R::kFixed, 1, 0, 262144, 0xFFF, 0xBF, "0x441.qxldr")),
    Row(0x442, 2048, 128, R::kFixed, 2, 61, 32768, 0xFFFFFFFF, 0xFF, "0x442.qxldr"),
    Row(0x444, 1024, 32, R::kFixed, 4, 0, 4096, 0xFF, 0x77, "0x444.qxldr"),
    Row(0x445, 1024, 32, R::kFixed, 4, 0, 4096, 0xFF, 0x77, "0x445.qxldr"),
    Row(0x446, 2048, 256, R::kFixed, 2, 61, 65536, kNo, 0x77, "0x446.qxldr"),
    Row(0x447, 128, 1536, R::kSpecial, 32, 0, 8192, 0, 0x807F, "0x447.qxldr"),
    Row(0x448, 2048, 64, R::kFixed, 2, 0, 16384, 0xFFFFFFFF, 0x77, "0x448.qxldr"),
    Volt(Otp(Sectors(Row(0x449, 16384, 8, R::kFixed, 1, 0, 327680, 0xFF, 0xFF, "0x449.qxldr"), L::kB),
             0x1FF0F000, 0x1FF0F410), 2),
    Special450(),
    Volt(Otp(Sectors(Row(0x451, 16384, 12, R::kSpecial, 1, 0, 524288, 0xFFF, 0xFF, "0x451.qxldr"),
                     L::kA), 0x1FF0F000, 0x1FF0F400), 2),
    Volt(Otp(Area(Sectors(Row(0x452, 16384, 8, R::kFixed, 1, 0, 65536, 0xFF, 0xFF, "0x452.qxldr"), L::kA),
                  0xFF), 0x1FF07800, 0x1FF07A10), 2),
    E(Row(0x457, 128, 128, R::kFixed, 32, 0, 2048, 0, 0x807F, "0x457.qxldr"), 512),
    S(Row(0x458, 128, 5, R::kFixed, 1, 0, 32768, 0xFF, 0xBB, "0x458.qxldr")),
    Bank(Area(D(Row(0x460, 2048, 0, R::kHalfFs, 1, 0, 36864, 0xFFFF, 0x7FFF, "0x460.qxldr")), 0xFF), 0),
    Bank(Area(D(Row(0x461, 2048, 512, R::kFixed, 1, 0, 262144, 0xFFFF, 0x7FFF, "0x461.qxldr")), 0xFFFF),
         0x80000),
    Area(D(Row(0x462, 2048, 0, R::kHalfFs, 1, 0, 49152, 0xFFFF, 0x7FFF, "0x462.qxldr")), 0x7FFF),
    Special463(),
    D(Row(0x470, 8192, 0, R::kSpecial, 1, 0, 196608, 0xFFFF, 0x7FFF, "0x470.qxldr")),
    Special495(),
    Row(0x9A8, 1024, 128, R::kFixed, 4, 0, 8192, kNo, 0, "0x9A8.qxldr"),
    Row(0x9B0, 2048, 128, R::kFixed, 2, 61, 16384, kNo, 0, "0x9B0.qxldr"),
};

// The comparison is strict, so a repeated ID fails the build just as a misplaced one does.
constexpr bool Ascending() {
  for (std::size_t i = 1; i < kRows.size(); ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
static_assert(Ascending(), "the lookup searches the rows by ID");

// Two equal halves of 12 sectors, each 4 x 16 + 64 + 7 x 128 = 1024 Kbytes, so index 12 is the
// first sector of the second half.
constexpr std::array<uint32_t, 24> kListA = {16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128,
                                             16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128};
// 4 x 32 + 128 + 3 x 256 = 1024 Kbytes in 8 sectors.
constexpr std::array<uint32_t, 8> kListB = {32, 32, 32, 32, 128, 256, 256, 256};
// 4 x 16 + 64 + 11 x 128 = 1536 Kbytes in 16 sectors.
constexpr std::array<uint32_t, 16> kListC = {16, 16, 16, 16, 64, 128, 128, 128,
                                             128, 128, 128, 128, 128, 128, 128, 128};

}  // namespace

// The returned pointer refers to the static table, so it stays valid for the whole run and must
// not be freed.
const DeviceRow *FindDeviceRow(uint32_t device_id) {
  // The upper bits of an ID word are dropped: 0x20010410 is looked up as 0x410.
  const uint32_t id = device_id & 0xFFF;
  auto it = std::lower_bound(kRows.begin(), kRows.end(), id,
                             [](const DeviceRow &r, uint32_t v) { return r.id < v; });
  // lower_bound stops at the first ID that is not smaller, so a match still has to be confirmed:
  // 0x424 stops at the row of 0x425 and gives nullptr. The end test comes first because an ID
  // above 0x9B0 has no row to read.
  return it != kRows.end() && it->id == id ? &*it : nullptr;
}

std::span<const DeviceRow> DeviceRows() { return kRows; }

std::span<const uint32_t> SectorSizes(SectorList list) {
  switch (list) {
    case SectorList::kA: return kListA;
    case SectorList::kB: return kListB;
    case SectorList::kC: return kListC;
    // There is no default case, so a compiler that checks enum switches can point out a list added
    // without a case here.
    case SectorList::kNone: break;
  }
  return {};
}
