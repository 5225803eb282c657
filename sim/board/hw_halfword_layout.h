// The half-word-group devices and the flash-page group as data: where the controller sits, the
// page size, how the option half-words are read into OBR and the protection level, when they
// load, which pages each write-protection bit covers, the enable bit the flash-page controller
// waits for, and where a second bank starts.
#pragma once

#include <cstdint>

namespace sim {

// How OBR shows the loaded options, and when they load.
enum class HalfWordObr {
  kSubgroup1,  // OPTERR 0, RDPRT 1 (level 0 written as A5), user bits 5:2, data0 17:10, data1 25:18;
               // loads at every reset
  kSubgroup03, // OPTERR 0, RDPRT 2:1 (00 for AA, 11 for CC, 01 else), user 15:8, data0 23:16, data1 31:24;
               // loads at power-on and OBL_LAUNCH only
  kFlashPage,  // OPTERR 0, RDPRT 1 (level 0 written as A5); the half-words after RDP are reserved;
               // loads at every reset
};

struct HalfWordDevice {
  std::uint16_t id;
  std::uint32_t registerBase;
  std::uint32_t pageSize;
  HalfWordObr obr;
  std::uint32_t optionBase;      // the eight option half-words
  std::uint32_t enableAddress;   // 0: always enabled; else bit 0 of this word enables the controller
  std::uint32_t bank2Start;      // 0: one bank; else where bank 2, with registers of its own, starts
  std::uint32_t wrpPages;        // pages per WRPR bit
  std::uint32_t wrpSplitPage;    // 0: none; else WRPR bit 31 covers every page after this one
};

// The device's row; null for a device outside both groups.
const HalfWordDevice *FindHalfWordDevice(std::uint16_t id);

// What a load makes of the eight option half-words as memory holds them (value byte low,
// complement high).
struct HalfWordLoaded {
  std::uint32_t obr = 0;
  std::uint32_t wrpr = 0;  // the four write-protection value bytes; bit 0 = protected
  int level = 0;           // read-out protection 0, 1 or 2
};
HalfWordLoaded LoadHalfWordOptions(const HalfWordDevice &device, const std::uint16_t (&options)[8]);

// The level-0 value of the read-protection byte.
std::uint8_t HalfWordLevel0(const HalfWordDevice &device);
// How many read-protection levels the device has (level 2 only on subgroups 0 and 3), and the
// byte of each.
unsigned HalfWordLevels(const HalfWordDevice &device);
std::uint8_t HalfWordRdpOfLevel(const HalfWordDevice &device, unsigned level);
// Sets the value bytes of the read-protection, user and data half-words (bytes[0..3]) that a load
// shows as obr; user bits OBR does not show keep what bytes holds. OBR values no load gives come
// out as some other value, which the caller finds by loading the result.
void HalfWordBytesOfObr(const HalfWordDevice &device, std::uint32_t obr, std::uint8_t (&bytes)[8]);
// The WRPR bit that covers the page.
unsigned HalfWordWrpBit(const HalfWordDevice &device, std::uint32_t page);

}  // namespace sim
