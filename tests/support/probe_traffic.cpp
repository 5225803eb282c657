#include "tests/support/probe_traffic.h"

#include <cstdio>

namespace probe_traffic {

// v takes four bits and j six, split over two bytes: v 2 and j 37 give 0x29, 0x40. So v must stay
// within 0 to 15 and j within 0 to 63.
std::vector<std::uint8_t> VersionBytes(int v, int j, std::uint16_t productId) {
  return {static_cast<std::uint8_t>(v << 4 | j >> 2), static_cast<std::uint8_t>((j & 3) << 6), 0x09, 0x12,
          static_cast<std::uint8_t>(productId), static_cast<std::uint8_t>(productId >> 8)};
}

// n may be at most 4, since shifting a 32-bit value by 32 or more is undefined. Le(0x08000000)
// gives 00 00 00 08.
std::vector<std::uint8_t> Le(std::uint32_t value, int n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

std::vector<std::uint8_t> ValueAnswer(std::uint32_t value) {
  std::vector<std::uint8_t> a{0x80, 0x00, 0x00, 0x00};
  for (std::uint8_t b : Le(value)) a.push_back(b);
  return a;
}

std::vector<std::uint8_t> AddressPrefix(std::uint8_t c0, std::uint8_t c1, std::uint32_t address) {
  std::vector<std::uint8_t> p{c0, c1};
  for (std::uint8_t b : Le(address)) p.push_back(b);
  return p;
}

std::string Describe(const vortin::CommandBlock &b) {
  char t[64];
  if (b.CommandLength() == 0 && b.Direction() == vortin::kDirFromTrace) {
    std::snprintf(t, sizeof t, "TRACE READ %u", b.DataLength());
    return t;
  }
  switch (b.Command(0)) {
    case 0xF5: return "MODE";
    case 0xF3: return "LEAVE0";
    case 0xF4: return "LEAVE3";
    case 0xF7: return "V";
    case 0xF1: return "VERSION";
    default: break;
  }
  switch (b.Command(1)) {
    case 0x36: std::snprintf(t, sizeof t, "R %08X", b.Command32(2)); break;
    case 0x35: std::snprintf(t, sizeof t, "W %08X %08X", b.Command32(2), b.Command32(6)); break;
    case 0x34: std::snprintf(t, sizeof t, "WC %d %08X", b.Command(2), b.Command32(3)); break;
    case 0x33: std::snprintf(t, sizeof t, "RC %d", b.Command(2)); break;
    case 0x3C: std::snprintf(t, sizeof t, "NRST %d", b.Command(2)); break;
    case 0x07: std::snprintf(t, sizeof t, "R32 %08X %u", b.Command32(2), b.Command16(6)); break;
    case 0x08: std::snprintf(t, sizeof t, "W32 %08X %u", b.Command32(2), b.Command16(6)); break;
    case 0x0C: std::snprintf(t, sizeof t, "R8 %08X %u", b.Command32(2), b.Command16(6)); break;
    case 0x0D: std::snprintf(t, sizeof t, "W8 %08X %u", b.Command32(2), b.Command16(6)); break;
    case 0x3E: std::snprintf(t, sizeof t, "TS"); break;
    case 0x3B: std::snprintf(t, sizeof t, "TS short"); break;
    case 0x30: std::snprintf(t, sizeof t, "ENTER %s", b.Command(2) == 0xA4 ? "JTAG" : "SWD"); break;
    case 0x21: std::snprintf(t, sizeof t, "EXIT"); break;
    case 0x43: std::snprintf(t, sizeof t, "SWD %u", b.Command16(2)); break;
    case 0x44: std::snprintf(t, sizeof t, "JTAG %u", b.Command16(2)); break;
    case 0x4B: std::snprintf(t, sizeof t, "CLOSEAP %d", b.Command(2)); break;
    case 0x40: std::snprintf(t, sizeof t, "TRACE START %u Hz %u", b.Command32(4), b.Command16(2)); break;
    case 0x41: std::snprintf(t, sizeof t, "TRACE STOP"); break;
    case 0x42: std::snprintf(t, sizeof t, "TRACE COUNT"); break;
    default: std::snprintf(t, sizeof t, "%02X %02X", b.Command(0), b.Command(1)); break;
  }
  return t;
}

}  // namespace probe_traffic
