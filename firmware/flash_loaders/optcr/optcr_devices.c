/* The devices the OPTCR-group flash loader is built for, one per build: the StorageInfo record the
 * program reads (sector table as the program numbers the sectors) and the facts the code needs.
 * The build names one OPTCR_DEVICE_<file name> macro. */
#include "common/hw_flash.h"
#include "firmware/flash_loaders/common/storage_info.h"
#include "firmware/flash_loaders/optcr/optcr_device.h"

#define KB 1024u
#define MB (1024u * 1024u)

/* Sector runs of a bank: four small sectors, one of four times their size, then sectors of eight
 * times their size. */
#define BANK_16K(big) {4, 16 * KB}, {1, 64 * KB}, {(big), 128 * KB}
#define BANK_32K(big) {4, 32 * KB}, {1, 128 * KB}, {(big), 256 * KB}

/* Where the OTP area with its lock bytes lies and where the flash size is kept. */
#define OTP_S HW_OPTCR_OTP_BASE, HW_OPTCR_OTP_LOCK_BASE + HW_OPTCR_OTP_LOCK_SIZE
#define OTP_421 HW_OPTCR_OTP_BASE, HW_OPTCR_OTP_LOCK_BASE /* the area without its lock bytes */
#define SIZE_S 0x1FFF7A22u
#define OTP_451 HW_OPTCR_OTP_BASE_0X451, HW_OPTCR_OTP_LOCK_BASE_0X451 + HW_OPTCR_OTP_LOCK_SIZE
#define SIZE_451 0x1FF0F442u
#define OTP_452 0x1FF07800u, 0x1FF07A10u
#define SIZE_452 0x1FF07A22u

/* The option registers (OPTCR, and OPTCR1 where there is one) and where their half-words lie in
 * the option images. */
#define IMG_S 1, {{0x1FFFC000u, 0, 0}, {0x1FFFC008u, 0, 16}}
#define IMG_S2 2, {{0x1FFFC000u, 0, 0}, {0x1FFFC008u, 0, 16}, {0x1FFEC008u, 1, 16}}
#define IMG_F 2, {{0x1FFF0000u, 0, 0}, {0x1FFF0008u, 0, 16}, {0x1FFF0010u, 1, 0}, {0x1FFF0018u, 1, 16}}

/* One device: its name after "Vexa32 device ", flash size and the record's page size, where the
 * flash size is kept, how the banks are chosen, the first sectors' size, the OTP area, the option
 * images, and the sector runs. */
#define OPTCR_DEVICE(name, size, page, size_register, bank_rule, small_sector, otp, images, ...)            \
  STORAGE_INFO = {"Vexa32 device " name, STORAGE_MCU_FLASH, 0, 0x08000000, (size), (page), 0xFF, {0}, \
                  {__VA_ARGS__}};                                                                       \
  const struct OptcrDevice kOptcrDevice = {(size_register), (size), (bank_rule), (small_sector), otp, images}

#if defined(OPTCR_DEVICE_0x413)
OPTCR_DEVICE("0x413 flash", 1 * MB, 16 * KB, SIZE_S, kOptcrBanksDb1m, 16 * KB, OTP_S, IMG_S, BANK_16K(7));

#elif defined(OPTCR_DEVICE_0x419)
OPTCR_DEVICE("0x419 flash", 2 * MB, 16 * KB, SIZE_S, kOptcrBanksDb1m, 16 * KB, OTP_S, IMG_S2, BANK_16K(7), BANK_16K(7));

/* Two banks of 512 Kbytes. The program numbers the second bank's sectors from 12 and shortens the
 * third run to 3 sectors itself, which leaves sectors 8 to 11 empty at the second bank's start. */
#elif defined(OPTCR_DEVICE_0x419_DB1M_On)
OPTCR_DEVICE("0x419 flash, two 512 KB banks", 1 * MB, 16 * KB, SIZE_S, kOptcrBanksDb1m, 16 * KB, OTP_S, IMG_S2, BANK_16K(7),
             {4, 0}, BANK_16K(3));

#elif defined(OPTCR_DEVICE_0x434)
OPTCR_DEVICE("0x434 flash", 2 * MB, 16 * KB, SIZE_S, kOptcrBanksDb1m, 16 * KB, OTP_S, IMG_S2, BANK_16K(7), BANK_16K(7));

#elif defined(OPTCR_DEVICE_0x434_DB1M_On)
OPTCR_DEVICE("0x434 flash, two 512 KB banks", 1 * MB, 16 * KB, SIZE_S, kOptcrBanksDb1m, 16 * KB, OTP_S, IMG_S2, BANK_16K(7),
             {4, 0}, BANK_16K(3));

#elif defined(OPTCR_DEVICE_0x441)
OPTCR_DEVICE("0x441 flash", 1 * MB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_S, IMG_S, BANK_16K(7));

#elif defined(OPTCR_DEVICE_0x411)
OPTCR_DEVICE("0x411 flash", 1 * MB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_S, IMG_S, BANK_16K(7));

#elif defined(OPTCR_DEVICE_0x421)
OPTCR_DEVICE("0x421 flash", 512 * KB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_421, IMG_S, BANK_16K(3));

#elif defined(OPTCR_DEVICE_0x423)
OPTCR_DEVICE("0x423 flash", 256 * KB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_S, IMG_S, BANK_16K(1));

#elif defined(OPTCR_DEVICE_0x431)
OPTCR_DEVICE("0x431 flash", 512 * KB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_S, IMG_S, BANK_16K(3));

#elif defined(OPTCR_DEVICE_0x433)
OPTCR_DEVICE("0x433 flash", 512 * KB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_S, IMG_S, BANK_16K(3));

#elif defined(OPTCR_DEVICE_0x458)
OPTCR_DEVICE("0x458 flash", 128 * KB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_S, IMG_S, {4, 16 * KB}, {1, 64 * KB});

/* Sector list C: sector list A with eleven 128-Kbyte sectors. */
#elif defined(OPTCR_DEVICE_0x463)
OPTCR_DEVICE("0x463 flash", 1536 * KB, 16 * KB, SIZE_S, kOptcrOneBank, 16 * KB, OTP_S, IMG_S, BANK_16K(11));

/* With nDBANK set one bank of sectors twice as big; clear, two banks of 0x413's sectors. */
#elif defined(OPTCR_DEVICE_0x451)
OPTCR_DEVICE("0x451 flash", 2 * MB, 32 * KB, SIZE_451, kOptcrBanksNdbank, 16 * KB, OTP_451, IMG_F, BANK_32K(7));

#elif defined(OPTCR_DEVICE_0x451_DB_On)
OPTCR_DEVICE("0x451 flash, two banks", 2 * MB, 16 * KB, SIZE_451, kOptcrBanksNdbank, 16 * KB, OTP_451, IMG_F, BANK_16K(7),
             BANK_16K(7));

/* Sector list B: the sizes of sector list A doubled, in one bank. */
#elif defined(OPTCR_DEVICE_0x449)
OPTCR_DEVICE("0x449 flash", 1 * MB, 32 * KB, SIZE_451, kOptcrOneBank, 32 * KB, OTP_451, IMG_F, BANK_32K(3));

#elif defined(OPTCR_DEVICE_0x452)
OPTCR_DEVICE("0x452 flash", 512 * KB, 16 * KB, SIZE_452, kOptcrOneBank, 16 * KB, OTP_452, IMG_F, BANK_16K(3));

#else
#error "name the device: OPTCR_DEVICE_<loader file name>"
#endif
