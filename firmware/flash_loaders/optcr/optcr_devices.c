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

#if defined(OPTCR_DEVICE_0x413)
STORAGE_INFO = {"Vexa32 device 0x413 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1 * MB, 16 * KB, 0xFF, {0},
                {BANK_16K(7)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 1 * MB, kOptcrBanksDb1m, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x419)
STORAGE_INFO = {"Vexa32 device 0x419 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 2 * MB, 16 * KB, 0xFF, {0},
                {BANK_16K(7), BANK_16K(7)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 2 * MB, kOptcrBanksDb1m, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x419_DB1M_On)
/* Two banks of 512 Kbytes. The program numbers the second bank's sectors from 12 and shortens the
 * third run to 3 sectors itself, which leaves sectors 8 to 11 empty at the second bank's start. */
STORAGE_INFO = {"Vexa32 device 0x419 flash, two 512 KB banks",
                STORAGE_MCU_FLASH,
                0,
                0x08000000,
                1 * MB,
                16 * KB,
                0xFF,
                {0},
                {BANK_16K(7), {4, 0}, BANK_16K(3)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 1 * MB, kOptcrBanksDb1m, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x441)
STORAGE_INFO = {"Vexa32 device 0x441 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1 * MB, 16 * KB, 0xFF, {0},
                {BANK_16K(7)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 1 * MB, kOptcrOneBank, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x451)
STORAGE_INFO = {"Vexa32 device 0x451 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 2 * MB, 32 * KB, 0xFF, {0},
                {BANK_32K(7)}};
const struct OptcrDevice kOptcrDevice = {SIZE_451, 2 * MB, kOptcrBanksNdbank, 16 * KB, OTP_451};

#elif defined(OPTCR_DEVICE_0x451_DB_On)
STORAGE_INFO = {"Vexa32 device 0x451 flash, two banks",
                STORAGE_MCU_FLASH,
                0,
                0x08000000,
                2 * MB,
                16 * KB,
                0xFF,
                {0},
                {BANK_16K(7), BANK_16K(7)}};
const struct OptcrDevice kOptcrDevice = {SIZE_451, 2 * MB, kOptcrBanksNdbank, 16 * KB, OTP_451};

#elif defined(OPTCR_DEVICE_0x452)
STORAGE_INFO = {"Vexa32 device 0x452 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 512 * KB, 16 * KB, 0xFF, {0},
                {BANK_16K(3)}};
const struct OptcrDevice kOptcrDevice = {SIZE_452, 512 * KB, kOptcrOneBank, 16 * KB, OTP_452};

#elif defined(OPTCR_DEVICE_0x411)
STORAGE_INFO = {"Vexa32 device 0x411 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1 * MB, 16 * KB, 0xFF, {0},
                {BANK_16K(7)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 1 * MB, kOptcrOneBank, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x421)
STORAGE_INFO = {"Vexa32 device 0x421 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 512 * KB, 16 * KB, 0xFF, {0},
                {BANK_16K(3)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 512 * KB, kOptcrOneBank, 16 * KB, OTP_421};

#elif defined(OPTCR_DEVICE_0x423)
STORAGE_INFO = {"Vexa32 device 0x423 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 256 * KB, 16 * KB, 0xFF, {0},
                {BANK_16K(1)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 256 * KB, kOptcrOneBank, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x431)
STORAGE_INFO = {"Vexa32 device 0x431 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 512 * KB, 16 * KB, 0xFF, {0},
                {BANK_16K(3)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 512 * KB, kOptcrOneBank, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x433)
STORAGE_INFO = {"Vexa32 device 0x433 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 512 * KB, 16 * KB, 0xFF, {0},
                {BANK_16K(3)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 512 * KB, kOptcrOneBank, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x434)
STORAGE_INFO = {"Vexa32 device 0x434 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 2 * MB, 16 * KB, 0xFF, {0},
                {BANK_16K(7), BANK_16K(7)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 2 * MB, kOptcrBanksDb1m, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x434_DB1M_On)
/* As 0x419's: two banks of 512 Kbytes, the second bank's sectors numbered from 12. */
STORAGE_INFO = {"Vexa32 device 0x434 flash, two 512 KB banks",
                STORAGE_MCU_FLASH,
                0,
                0x08000000,
                1 * MB,
                16 * KB,
                0xFF,
                {0},
                {BANK_16K(7), {4, 0}, BANK_16K(3)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 1 * MB, kOptcrBanksDb1m, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x449)
/* Sector list B: the sizes of sector list A doubled, in one bank. */
STORAGE_INFO = {"Vexa32 device 0x449 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1 * MB, 32 * KB, 0xFF, {0},
                {BANK_32K(3)}};
const struct OptcrDevice kOptcrDevice = {SIZE_451, 1 * MB, kOptcrOneBank, 32 * KB, OTP_451};

#elif defined(OPTCR_DEVICE_0x458)
STORAGE_INFO = {"Vexa32 device 0x458 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 128 * KB, 16 * KB, 0xFF, {0},
                {{4, 16 * KB}, {1, 64 * KB}}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 128 * KB, kOptcrOneBank, 16 * KB, OTP_S};

#elif defined(OPTCR_DEVICE_0x463)
/* Sector list C: sector list A with eleven 128-Kbyte sectors. */
STORAGE_INFO = {"Vexa32 device 0x463 flash", STORAGE_MCU_FLASH, 0, 0x08000000, 1536 * KB, 16 * KB, 0xFF, {0},
                {BANK_16K(11)}};
const struct OptcrDevice kOptcrDevice = {SIZE_S, 1536 * KB, kOptcrOneBank, 16 * KB, OTP_S};

#else
#error "name the device: OPTCR_DEVICE_<loader file name>"
#endif
