/* The flash controllers of the Vexa32 devices: key pairs, register addresses and bit fields, shared
 * by the program, the simulated boards and the flash loaders. Plain C, so that the target programs
 * can include it too. The keys are those of the device documentation; they are protocol constants,
 * not secrets. */
#ifndef DRAVIL_COMMON_HW_FLASH_H
#define DRAVIL_COMMON_HW_FLASH_H

/* Key pairs, written first key then second. */
#define HW_FLASH_KEY1 0x45670123u /* flash control register unlock */
#define HW_FLASH_KEY2 0xCDEF89ABu
#define HW_FLASH_OPTKEY1 0x08192A3Bu /* option register unlock */
#define HW_FLASH_OPTKEY2 0x4C5D6E7Fu
#define HW_FLASH_PEKEY1 0x89ABCDEFu /* PECR group: PECR unlock */
#define HW_FLASH_PEKEY2 0x02030405u
#define HW_FLASH_PRGKEY1 0x8C9DAEBFu /* PECR group: program memory unlock */
#define HW_FLASH_PRGKEY2 0x13141516u
#define HW_FLASH_PE_OPTKEY1 0xFBEAD9C8u /* PECR group: option bytes unlock */
#define HW_FLASH_PE_OPTKEY2 0x24252627u

/* OPTCR group (0x413, 0x419, 0x451, 0x441, 0x452): the controller at 0x40023C00. */
#define HW_OPTCR_FLASH_BASE 0x40023C00u
#define HW_OPTCR_ACR (HW_OPTCR_FLASH_BASE + 0x00u)
#define HW_OPTCR_KEYR (HW_OPTCR_FLASH_BASE + 0x04u)
#define HW_OPTCR_OPTKEYR (HW_OPTCR_FLASH_BASE + 0x08u)
#define HW_OPTCR_SR (HW_OPTCR_FLASH_BASE + 0x0Cu)
#define HW_OPTCR_CR (HW_OPTCR_FLASH_BASE + 0x10u)
#define HW_OPTCR_OPTCR (HW_OPTCR_FLASH_BASE + 0x14u)
#define HW_OPTCR_OPTCR1 (HW_OPTCR_FLASH_BASE + 0x18u)
#define HW_OPTCR_OPTCR2 (HW_OPTCR_FLASH_BASE + 0x1Cu)

#define HW_OPTCR_SR_EOP (1u << 0)
#define HW_OPTCR_SR_OPERR (1u << 1)
#define HW_OPTCR_SR_WRPERR (1u << 4)
#define HW_OPTCR_SR_PGAERR (1u << 5)
#define HW_OPTCR_SR_PGPERR (1u << 6)
#define HW_OPTCR_SR_PGSERR (1u << 7)
#define HW_OPTCR_SR_ERRORS 0xF2u
#define HW_OPTCR_SR_BSY (1u << 16)

#define HW_OPTCR_CR_PG (1u << 0)
#define HW_OPTCR_CR_SER (1u << 1)
#define HW_OPTCR_CR_MER (1u << 2)
#define HW_OPTCR_CR_SNB_SHIFT 3u
#define HW_OPTCR_CR_SNB_MASK (0x1Fu << 3)
#define HW_OPTCR_CR_PSIZE_SHIFT 8u
#define HW_OPTCR_CR_PSIZE_MASK (3u << 8)
#define HW_OPTCR_CR_PSIZE_X8 (0u << 8)
#define HW_OPTCR_CR_PSIZE_X16 (1u << 8)
#define HW_OPTCR_CR_PSIZE_X32 (2u << 8)
#define HW_OPTCR_CR_PSIZE_X64 (3u << 8)
#define HW_OPTCR_CR_MER1 (1u << 15)
#define HW_OPTCR_CR_STRT (1u << 16)
#define HW_OPTCR_CR_LOCK (1u << 31)

#define HW_OPTCR_OPTCR_OPTLOCK (1u << 0)
#define HW_OPTCR_OPTCR_OPTSTRT (1u << 1)
#define HW_OPTCR_OPTCR_NDBANK (1u << 29) /* 0x451: 0 = two banks */
#define HW_OPTCR_OPTCR_DB1M (1u << 30)   /* 0x419: 1 = two banks of a 1-Mbyte flash */

/* Bank-2 sectors of 0x419 are numbered from 12 in SNB, at bit 4 set (SNB 16..27). */
#define HW_OPTCR_SNB_BANK2 0x10u

/* OTP area and its lock bytes. */
#define HW_OPTCR_OTP_BASE 0x1FFF7800u
#define HW_OPTCR_OTP_SIZE 0x200u
#define HW_OPTCR_OTP_LOCK_BASE 0x1FFF7A00u
#define HW_OPTCR_OTP_LOCK_SIZE 0x10u
/* 0x451: its OTP area, 16 blocks of 64 bytes, and their lock bytes. */
#define HW_OPTCR_OTP_BASE_0X451 0x1FF0F000u
#define HW_OPTCR_OTP_SIZE_0X451 0x400u
#define HW_OPTCR_OTP_LOCK_BASE_0X451 0x1FF0F400u

#endif
