#include "probe/clock_tables.h"

#include <array>

namespace {

constexpr std::array<ProbeClock, 11> kSwdClocks = {{{"4,0 MHz", "4,0 MHz", "4000K", 0},
                                                    {"1,8 MHz", "1,8 MHz", "1800K", 1},
                                                    {"0,9 MHz", "0,9 MHz", "950K", 3},
                                                    {"480 KHz", "480 KHz", "480K", 7},
                                                    {"240 KHz", "240 KHz", "240K", 15},
                                                    {"125 KHz", "125 KHz", "125K", 31},
                                                    {"100 KHz", "100 KHz", "100K", 40},
                                                    {"050 KHz", "050 KHz", "50K", 79},
                                                    {"025 KHz", "025 KHz", "25K", 158},
                                                    {"015 KHz", "015 KHz", "15K", 265},
                                                    {"005 KHz", "005 KHz", "5K", 798}}};
constexpr std::array<ProbeClock, 7> kJtagClocks = {{{"9,000 MHz", "9 MHz", "9000K", 4},
                                                    {"4,500 MHz", "4,5 MHz", "4500K", 8},
                                                    {"2,250 MHz", "2,250 MHz", "2250K", 16},
                                                    {"1,125 MHz", "1,125 MHz", "1125K", 32},
                                                    {"  562 KHz", "562 KHz", "562K", 64},
                                                    {"  281 KHz", "281 KHz", "281K", 128},
                                                    {"  140 KHz", "140 KHz", "140K", 256}}};
// Equals the divider of index 1, where DbgDev starts, so SwdDivider(11) and SwdDivider(-1) both
// give 1.
constexpr std::uint16_t kSwdFallbackDivider = 1;
// Equals the divider of index 3, DbgDev's starting JTAG index; JtagDivider(7) gives 32.
constexpr std::uint16_t kJtagFallbackDivider = 32;

}  // namespace

std::span<const ProbeClock> SwdClocks() { return kSwdClocks; }
std::span<const ProbeClock> JtagClocks() { return kJtagClocks; }

std::uint16_t SwdDivider(int index) {
  return index >= 0 && index < static_cast<int>(kSwdClocks.size()) ? kSwdClocks[index].divider
                                                                    : kSwdFallbackDivider;
}

std::uint16_t JtagDivider(int index) {
  return index >= 0 && index < static_cast<int>(kJtagClocks.size()) ? kJtagClocks[index].divider
                                                                     : kJtagFallbackDivider;
}
