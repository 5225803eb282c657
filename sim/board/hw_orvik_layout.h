// What the 0x450 model keeps beside its flash controller: the option images, a non-volatile
// memory the bus does not show (the device maps no option bytes).
#pragma once

#include <cstdint>

#include "common/hw_flash.h"

namespace sim {

// The option images, one little-endian word each. The per-bank words belong to the physical
// bank, whatever the bank swap maps where.
constexpr std::uint32_t kOrvikOptionImage = 0x1FF20000;  // outside every window of the device
enum OrvikImageWord : std::uint32_t {
  kOrvikOptsr,
  kOrvikBoot7,
  kOrvikBoot4,
  kOrvikPrar1,  // bank 2's three words follow bank 1's
  kOrvikScar1,
  kOrvikWpsn1,
  kOrvikBankWords = 3,
  // Whether the flash memory holds the physical banks exchanged (1), as a bank swap in force
  // shows them; kept so that a swap committed but not yet loaded survives a power cycle.
  kOrvikFlashExchanged = kOrvikPrar1 + 2 * kOrvikBankWords,
  kOrvikImageWords,
};
constexpr std::uint32_t OrvikImageAddress(std::uint32_t word) { return kOrvikOptionImage + 4 * word; }

// The factory options: level 0, nothing protected, no areas, CM7 boot from the flash and system
// memory, CM4 from 0x08100000 and system memory.
struct OrvikFactoryOption {
  std::uint32_t word, value;
};
constexpr OrvikFactoryOption kOrvikFactoryOptions[] = {
    {kOrvikOptsr, 0x0006AAF0},
    {kOrvikBoot7, 0x1FF00800},
    {kOrvikBoot4, 0x1FF00810},
    {kOrvikPrar1, HW_ORVIK_NO_AREA},
    {kOrvikScar1, HW_ORVIK_NO_AREA},
    {kOrvikWpsn1, 0xFF},
    {kOrvikPrar1 + kOrvikBankWords, HW_ORVIK_NO_AREA},
    {kOrvikScar1 + kOrvikBankWords, HW_ORVIK_NO_AREA},
    {kOrvikWpsn1 + kOrvikBankWords, 0xFF},
    {kOrvikFlashExchanged, 0},
};

}  // namespace sim
