/*
 * Turns a clock index into a label for display and a divider for the probe, from two constant
 * tables: the span functions expose the tables for listing, and the divider functions look up the
 * index that DbgDev::SetClock passes in.
 */
#include "probe/clock_tables.h"

#include <array>

namespace {

constexpr std::array<ProbeClock, 11> kSwd = {{{"4,0 MHz", 0},
                                              {"1,8 MHz", 1},
                                              {"0,9 MHz", 3},
                                              {"480 KHz", 7},
                                              {"240 KHz", 15},
                                              {"125 KHz", 31},
                                              {"100 KHz", 40},
                                              {"050 KHz", 79},
                                              {"025 KHz", 158},
                                              {"015 KHz", 265},
                                              {"005 KHz", 798}}};
// Label times divider comes to about 36 MHz in each row, such as 9 x 4 and 1.125 x 32.
constexpr std::array<ProbeClock, 7> kJtag = {{{"9,000 MHz", 4},
                                              {"4,500 MHz", 8},
                                              {"2,250 MHz", 16},
                                              {"1,125 MHz", 32},
                                              {"  562 KHz", 64},
                                              {"  281 KHz", 128},
                                              {"  140 KHz", 256}}};
// Equals the divider of index 1, where DbgDev starts, so SwdDivider(11) and SwdDivider(-1) both
// give 1.
constexpr std::uint16_t kSwdFallbackDivider = 1;
// Equals the divider of index 3, DbgDev's starting JTAG index; JtagDivider(7) gives 32.
constexpr std::uint16_t kJtagFallbackDivider = 32;

}  // namespace

std::span<const ProbeClock> SwdClocks() { return kSwd; }
std::span<const ProbeClock> JtagClocks() { return kJtag; }

std::uint16_t SwdDivider(int index) {
  return index >= 0 && index < static_cast<int>(kSwd.size()) ? kSwd[index].divider : kSwdFallbackDivider;
}

std::uint16_t JtagDivider(int index) {
  return index >= 0 && index < static_cast<int>(kJtag.size()) ? kJtag[index].divider : kJtagFallbackDivider;
}
