// What the 0x450 model keeps beside its flash controller: the option images, a non-volatile
// memory the bus does not show (the device maps no option bytes), and the secure-area service
// in system memory.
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

// The secure-area service: each entry point branches to one body, which returns at once when the
// flag word says the service is unavailable, else hands R1 (the records) and R0 (their number)
// to the controller's service port, and returns.
struct OrvikStubHalf {
  std::uint32_t address;
  std::uint16_t code;
};
constexpr std::uint32_t kOrvikServiceBody = 0x1FF08A00;
constexpr OrvikStubHalf kOrvikServiceStub[] = {
    {HW_ORVIK_SERVICE_ENTRY, 0xE025},       // b    body
    {HW_ORVIK_SERVICE_ENTRY_0900, 0xE00F},  // b    body
    {kOrvikServiceBody + 0x00, 0x4B04},     // ldr  r3, =HW_ORVIK_SERVICE_FLAGS
    {kOrvikServiceBody + 0x02, 0x681B},     // ldr  r3, [r3]
    {kOrvikServiceBody + 0x04, 0x07DB},     // lsls r3, r3, #31
    {kOrvikServiceBody + 0x06, 0xD102},     // bne  done
    {kOrvikServiceBody + 0x08, 0x4B03},     // ldr  r3, =service port
    {kOrvikServiceBody + 0x0A, 0x6059},     // str  r1, [r3, #4]   records
    {kOrvikServiceBody + 0x0C, 0x6018},     // str  r0, [r3]       count: applies them
    {kOrvikServiceBody + 0x0E, 0x4770},     // done: bx lr
    {kOrvikServiceBody + 0x10, 0xBF00},     // nop (literal alignment)
    {kOrvikServiceBody + 0x12, 0xBF00},
    {kOrvikServiceBody + 0x14, HW_ORVIK_SERVICE_FLAGS & 0xFFFF},
    {kOrvikServiceBody + 0x16, HW_ORVIK_SERVICE_FLAGS >> 16},
    {kOrvikServiceBody + 0x18, (HW_ORVIK_FLASH_BASE + HW_ORVIK_SERVICE_COUNT) & 0xFFFF},
    {kOrvikServiceBody + 0x1A, (HW_ORVIK_FLASH_BASE + HW_ORVIK_SERVICE_COUNT) >> 16},
};

}  // namespace sim
