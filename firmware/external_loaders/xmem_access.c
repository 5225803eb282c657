#include "firmware/external_loaders/xmem_access.h"

#include "common/hw_xmem.h"
#include "firmware/flash_loaders/common/loader_checks.h"

#define REG(address) (*(volatile uint32_t *)(address))

static int WaitReady(void) {
  while (REG(HW_XMEM_SR) & HW_XMEM_SR_BUSY) LoaderKeepWatchdogQuiet();
  return (REG(HW_XMEM_SR) & HW_XMEM_SR_ERR) == 0;
}

void XmemEnable(uint32_t bits) { REG(HW_XMEM_CR) |= HW_XMEM_CR_EN | bits; }

int XmemCommand(uint32_t device, uint32_t command, uint32_t offset, uint32_t length) {
  if (!WaitReady()) REG(HW_XMEM_SR) = HW_XMEM_SR_ERR; /* what an earlier command left */
  REG(HW_XMEM_ADDR) = offset;
  REG(HW_XMEM_LEN) = length;
  REG(HW_XMEM_CMD) = command | device << HW_XMEM_CMD_DEVICE_SHIFT;
  return WaitReady();
}

int XmemProgram(uint32_t device, uint32_t offset, const uint8_t *data, uint32_t length) {
  while (length > 0) {
    /* A command never crosses a window's worth of bytes, nor the window's end. */
    uint32_t n = length < HW_XMEM_DATA_SIZE ? length : HW_XMEM_DATA_SIZE;
    for (uint32_t i = 0; i < n; i += 4) {
      uint32_t word = 0;
      for (uint32_t k = 0; k < 4; ++k) word |= (uint32_t)(i + k < n ? data[i + k] : 0xFFu) << (8 * k);
      REG(HW_XMEM_DATA + i) = word;
    }
    if (!XmemCommand(device, HW_XMEM_CMD_PROGRAM, offset, n)) return 0;
    offset += n;
    data += n;
    length -= n;
  }
  return 1;
}

int XmemRead(uint32_t device, uint32_t offset, uint8_t *data, uint32_t length) {
  while (length > 0) {
    uint32_t n = length < HW_XMEM_DATA_SIZE ? length : HW_XMEM_DATA_SIZE;
    if (!XmemCommand(device, HW_XMEM_CMD_READ, offset, n)) return 0;
    for (uint32_t i = 0; i < n; i += 4) {
      const uint32_t word = REG(HW_XMEM_DATA + i);
      for (uint32_t k = 0; k < 4 && i + k < n; ++k) data[i + k] = (uint8_t)(word >> (8 * k));
    }
    offset += n;
    data += n;
    length -= n;
  }
  return 1;
}

int XmemEraseSectors(uint32_t device, uint32_t first, uint32_t last, uint32_t sector_size) {
  for (uint32_t at = first - first % sector_size; at <= last; at += sector_size) {
    if (!XmemCommand(device, HW_XMEM_CMD_ERASE_SECTOR, at, 0)) return 0;
    if (at + sector_size < at) break; /* the last sector of the address space */
  }
  return 1;
}
