// The half-word-group devices and the flash-page group as data: where the controller sits, the
// page size, how the option half-words are read into OBR, the enable bit the flash-page
// controller waits for, and where a second bank starts.
#pragma once

#include <cstdint>

namespace sim {

// How OBR shows the loaded options.
enum class HalfWordObr {
  kSubgroup1,  // OPTERR 0, RDPRT 1 (level 0 written as A5), user bits 5:2, data0 17:10, data1 25:18
  kSubgroup03, // OPTERR 0, RDPRT 2:1 (00 for AA, 11 for CC, 01 else), user 15:8, data0 23:16, data1 31:24
  kFlashPage,  // OPTERR 0, RDPRT 1 (level 0 written as A5); the half-words after RDP are reserved
};

struct HalfWordDevice {
  std::uint16_t id;
  std::uint32_t registerBase;
  std::uint32_t pageSize;
  HalfWordObr obr;
  std::uint32_t optionBase;      // the eight option half-words
  std::uint32_t enableAddress;   // 0: always enabled; else bit 0 of this word enables the controller
  std::uint32_t bank2Start;      // 0: one bank; else where bank 2, with registers of its own, starts
};

// The device's row; null for a device outside both groups.
const HalfWordDevice *FindHalfWordDevice(std::uint16_t id);

// OBR from the eight option half-words as memory holds them (value byte low, complement high).
std::uint32_t HalfWordObrOf(const HalfWordDevice &device, const std::uint16_t (&options)[8]);
// WRPR: the four write-protection value bytes.
std::uint32_t HalfWordWrprOf(const std::uint16_t (&options)[8]);

}  // namespace sim
