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

/* OPTR group (0x415, 0x470; 0x461, 0x435, 0x462) and 0x460: the controller at 0x40022000. */
#define HW_OPTR_FLASH_BASE 0x40022000u
#define HW_OPTR_ACR (HW_OPTR_FLASH_BASE + 0x00u)
#define HW_OPTR_KEYR (HW_OPTR_FLASH_BASE + 0x08u)
#define HW_OPTR_OPTKEYR (HW_OPTR_FLASH_BASE + 0x0Cu)
#define HW_OPTR_SR (HW_OPTR_FLASH_BASE + 0x10u)
#define HW_OPTR_CR (HW_OPTR_FLASH_BASE + 0x14u)
#define HW_OPTR_OPTR (HW_OPTR_FLASH_BASE + 0x20u)
#define HW_OPTR_PCROP1SR (HW_OPTR_FLASH_BASE + 0x24u)
#define HW_OPTR_PCROP1ER (HW_OPTR_FLASH_BASE + 0x28u)
#define HW_OPTR_WRP1AR (HW_OPTR_FLASH_BASE + 0x2Cu)
#define HW_OPTR_WRP1BR (HW_OPTR_FLASH_BASE + 0x30u)
#define HW_OPTR_PCROP2SR (HW_OPTR_FLASH_BASE + 0x44u)
#define HW_OPTR_PCROP2ER (HW_OPTR_FLASH_BASE + 0x48u)
#define HW_OPTR_WRP2AR (HW_OPTR_FLASH_BASE + 0x4Cu)
#define HW_OPTR_WRP2BR (HW_OPTR_FLASH_BASE + 0x50u)

#define HW_OPTR_SR_EOP (1u << 0)
#define HW_OPTR_SR_OPERR (1u << 1)
#define HW_OPTR_SR_PROGERR (1u << 3)
#define HW_OPTR_SR_WRPERR (1u << 4)
#define HW_OPTR_SR_PGAERR (1u << 5)
#define HW_OPTR_SR_SIZERR (1u << 6)
#define HW_OPTR_SR_PGSERR (1u << 7)
#define HW_OPTR_SR_MISERR (1u << 8)
#define HW_OPTR_SR_FASTERR (1u << 9)
#define HW_OPTR_SR_RDERR (1u << 14)
#define HW_OPTR_SR_OPTVERR (1u << 15)
#define HW_OPTR_SR_PROG_ERRORS 0x03FAu /* OPERR to FASTERR: a start with one pending is refused */
#define HW_OPTR_SR_ERRORS 0xC3FAu      /* every error flag, all write-1-to-clear */
#define HW_OPTR_SR_BSY (1u << 16)

#define HW_OPTR_CR_PG (1u << 0)
#define HW_OPTR_CR_PER (1u << 1)
#define HW_OPTR_CR_MER1 (1u << 2)
#define HW_OPTR_CR_PNB_SHIFT 3u
#define HW_OPTR_CR_PNB_MASK (0xFFu << 3)
#define HW_OPTR_CR_BKER (1u << 11)
#define HW_OPTR_CR_MER2 (1u << 15)
#define HW_OPTR_CR_STRT (1u << 16)
#define HW_OPTR_CR_OPTSTRT (1u << 17)
#define HW_OPTR_CR_FSTPG (1u << 18)
#define HW_OPTR_CR_EOPIE (1u << 24)
#define HW_OPTR_CR_ERRIE (1u << 25)
#define HW_OPTR_CR_OBL_LAUNCH (1u << 27)
#define HW_OPTR_CR_OPTLOCK (1u << 30)
#define HW_OPTR_CR_LOCK (1u << 31)

#define HW_OPTR_OPTR_BFB2 (1u << 20)     /* 0x415 */
#define HW_OPTR_OPTR_DUALBANK (1u << 21) /* 0x415: 1 = two banks below 1 Mbyte */
#define HW_OPTR_OPTR_DB1M (1u << 21)     /* 0x470: 1 = two banks of a 1-Mbyte flash */
#define HW_OPTR_OPTR_DBANK (1u << 22)    /* 0x470: 1 = two banks of 4-Kbyte pages, 0 = 8-Kbyte pages */

/* Flash is programmed by double words: two 32-bit stores, the lower address first. */
#define HW_OPTR_PROGRAM_UNIT 8u
#define HW_OPTR_FLASH_SIZE_REGISTER 0x1FFF75E0u /* 16-bit flash size in Kbytes */

/* OTP area: double words, never erased. */
#define HW_OPTR_OTP_BASE 0x1FFF7000u
#define HW_OPTR_OTP_SIZE 0x400u

/* Option images of 0x415, 0x470 and 0x460 (sim choice): each value a word followed by its
 * complement; a slot never programmed (both erased) stands for the factory value. */
#define HW_OPTR_IMAGE_BANK1 0x1FFF7800u /* OPTR, PCROP1SR, PCROP1ER, WRP1AR, WRP1BR */
#define HW_OPTR_IMAGE_BANK2 0x1FFFF800u /* -, PCROP2SR, PCROP2ER, WRP2AR, WRP2BR */
#define HW_OPTR_IMAGE_END 0x1FFF7828u   /* end of the bank-1 image (0x460: 0x1FFF7840) */
#define HW_OPTR_RDP_MASK 0xFFu          /* OPTR bits 7:0 */
#define HW_OPTR_PCROP_RDP (1u << 31)    /* in PCROP1ER (PCROP1AER on 0x460 and 0x495) */

/* 0x460: the OPTR layout with one bank, a second busy flag and its own area registers. */
#define HW_OPTR460_SR_CFGBSY (1u << 19) /* with BSY during option programming and reload */
#define HW_OPTR460_PCROP1ASR (HW_OPTR_FLASH_BASE + 0x24u)
#define HW_OPTR460_PCROP1AER (HW_OPTR_FLASH_BASE + 0x28u)
#define HW_OPTR460_WRP1AR (HW_OPTR_FLASH_BASE + 0x2Cu)
#define HW_OPTR460_WRP1BR (HW_OPTR_FLASH_BASE + 0x30u)
#define HW_OPTR460_PCROP1BSR (HW_OPTR_FLASH_BASE + 0x34u)
#define HW_OPTR460_PCROP1BER (HW_OPTR_FLASH_BASE + 0x38u)
#define HW_OPTR460_SECR (HW_OPTR_FLASH_BASE + 0x80u)

/* PECR group: register set A at 0x40023C00 (0x436; 0x416, 0x427) and set B at 0x40022000 (0x417;
 * 0x447). Register offsets from the set's base. Program memory and data EEPROM read 0 erased. */
#define HW_PECR_SET_A_BASE 0x40023C00u
#define HW_PECR_SET_B_BASE 0x40022000u
#define HW_PECR_ACR 0x00u
#define HW_PECR_PECR 0x04u
#define HW_PECR_PDKEYR 0x08u
#define HW_PECR_PEKEYR 0x0Cu
#define HW_PECR_PRGKEYR 0x10u
#define HW_PECR_OPTKEYR 0x14u
#define HW_PECR_SR 0x18u
#define HW_PECR_OPTR 0x1Cu
#define HW_PECR_WRPROT1 0x20u
#define HW_PECR_WRPROT2 0x80u
#define HW_PECR_WRPROT3 0x84u /* set A */
#define HW_PECR_WRPROT4 0x88u /* set A */

#define HW_PECR_PECR_PELOCK (1u << 0)
#define HW_PECR_PECR_PRGLOCK (1u << 1)
#define HW_PECR_PECR_OPTLOCK (1u << 2)
#define HW_PECR_PECR_PROG (1u << 3)
#define HW_PECR_PECR_DATA (1u << 4)
#define HW_PECR_PECR_FIX (1u << 8)
#define HW_PECR_PECR_ERASE (1u << 9)
#define HW_PECR_PECR_FPRG (1u << 10)
#define HW_PECR_PECR_OBL_LAUNCH (1u << 18)

#define HW_PECR_SR_BSY (1u << 0)
#define HW_PECR_SR_EOP (1u << 1)
#define HW_PECR_SR_WRPERR (1u << 8)
#define HW_PECR_SR_PGAERR (1u << 9)
#define HW_PECR_SR_SIZERR (1u << 10)
#define HW_PECR_SR_OPTVERR (1u << 11)
#define HW_PECR_SR_NOTZEROERR (1u << 16)
#define HW_PECR_SR_ERRORS 0x10F00u /* every error flag, all write-1-to-clear */

#define HW_PECR_OPTR_WPRMOD (1u << 8)

/* Program memory takes 32-bit words, or a half page of words with FPRG; a page is erased by a
 * word store with ERASE and PROG set. */
#define HW_PECR_PROGRAM_UNIT 4u
#define HW_PECR_EEPROM_BASE 0x08080000u
#define HW_PECR_OPTION_BASE 0x1FF80000u

/* The option words: the value in the lower half, its complement in the upper. A 32-bit store with
 * OPTLOCK open programs one (BSY until done); OBL_LAUNCH loads them into OPTR and WRPROTx. */
#define HW_PECR_OPTION_RDP (HW_PECR_OPTION_BASE + 0x00u) /* RDP byte 7:0, WPRMOD bit 8 */
#define HW_PECR_OPTION_USER (HW_PECR_OPTION_BASE + 0x04u)
#define HW_PECR_OPTION_WRP1 (HW_PECR_OPTION_BASE + 0x08u) /* WRPROT1 low, high, WRPROT2 ... to 0x1C */
#define HW_PECR_OPTION_LOW_END (HW_PECR_OPTION_BASE + 0x20u)
#define HW_PECR_OPTION_WRP4 (HW_PECR_OPTION_BASE + 0x80u) /* set A: WRPROT4 low, high */
#define HW_PECR_OPTION_END (HW_PECR_OPTION_BASE + 0x88u)

/* Half-word group (0x410, 0x422, 0x440 and their rows) at 0x40022000, and the flash-page group
 * (0x9A8, 0x9B0) with the same layout at 0x40008000 behind an enable bit. Offsets from the base. */
#define HW_HALFWORD_FLASH_BASE 0x40022000u
#define HW_FLASHPAGE_FLASH_BASE 0x40008000u
#define HW_FLASHPAGE_ENABLE 0x4000402Cu /* bit 0: the controller answers */
#define HW_HALFWORD_ACR 0x00u
#define HW_HALFWORD_KEYR 0x04u
#define HW_HALFWORD_OPTKEYR 0x08u
#define HW_HALFWORD_SR 0x0Cu
#define HW_HALFWORD_CR 0x10u
#define HW_HALFWORD_AR 0x14u
#define HW_HALFWORD_OBR 0x1Cu
#define HW_HALFWORD_WRPR 0x20u
/* 0x430: the second bank's registers, the first bank's plus this, and where the bank starts. */
#define HW_HALFWORD_BANK2_OFFSET 0x40u
#define HW_HALFWORD_BANK2_START_0X430 0x08080000u

#define HW_HALFWORD_SR_BSY (1u << 0)
#define HW_HALFWORD_SR_PGERR (1u << 2)
#define HW_HALFWORD_SR_WRPRTERR (1u << 4)
#define HW_HALFWORD_SR_EOP (1u << 5)
#define HW_HALFWORD_SR_ERRORS 0x14u /* PGERR and WRPRTERR, write-1-to-clear like EOP */

#define HW_HALFWORD_CR_PG (1u << 0)
#define HW_HALFWORD_CR_PER (1u << 1)
#define HW_HALFWORD_CR_MER (1u << 2)
#define HW_HALFWORD_CR_OPTPG (1u << 4)
#define HW_HALFWORD_CR_OPTER (1u << 5)
#define HW_HALFWORD_CR_STRT (1u << 6)
#define HW_HALFWORD_CR_LOCK (1u << 7)
#define HW_HALFWORD_CR_OPTWRE (1u << 9)
#define HW_HALFWORD_CR_OBL_LAUNCH (1u << 13)

/* Flash is programmed by half-words; a half-word programs only while it reads erased, except to
 * 0x0000. */
#define HW_HALFWORD_PROGRAM_UNIT 2u

/* The option half-words: value byte low, its complement high (RDP, user, data0, data1, WRP0-3). */
#define HW_HALFWORD_OPTION_BASE 0x1FFFF800u
#define HW_FLASHPAGE_OPTION_BASE 0x08040800u

/* 0x495: the OPTR layout at 0x58004000 with one bank of 4-Kbyte pages, the 0x460 area registers,
 * and the second core's windows onto SR and CR. Offsets from the base, as for the OPTR group. */
#define HW_PELAR_FLASH_BASE 0x58004000u
#define HW_PELAR_IPCCBR 0x3Cu
#define HW_PELAR_C2SR 0x60u /* SR as the second core sees it */
#define HW_PELAR_C2CR 0x64u /* CR as the second core sees it */
#define HW_PELAR_SFR 0x80u
#define HW_PELAR_SRRVR 0x84u
#define HW_PELAR_SR_CFGBSY (1u << 18)
#define HW_PELAR_PAGE_SIZE 0x1000u
#define HW_PELAR_IMAGE 0x1FFF8000u /* the option registers, each a word then its complement */
#define HW_PELAR_OPTR_ESE (1u << 8)
#define HW_PELAR_SFR_SFSA_MASK 0xFFu
#define HW_PELAR_SFR_FSD (1u << 8)

/* 0x450: the controller at 0x52002000 with one key, control and status register set per bank
 * (bank 2's at bank 1's plus 0x100), programmed by 32-byte flash words. Offsets from the base. */
#define HW_ORVIK_FLASH_BASE 0x52002000u
#define HW_ORVIK_BANK2_OFFSET 0x100u
#define HW_ORVIK_KEYR 0x004u
#define HW_ORVIK_OPTKEYR 0x008u
#define HW_ORVIK_CR 0x00Cu
#define HW_ORVIK_SR 0x010u
#define HW_ORVIK_CCR 0x014u
#define HW_ORVIK_OPTCR 0x018u
#define HW_ORVIK_OPTSR_CUR 0x01Cu
#define HW_ORVIK_OPTSR_PRG 0x020u
#define HW_ORVIK_PRAR_CUR 0x028u /* bank 2: plus HW_ORVIK_BANK2_OFFSET, as SCAR and WPSN */
#define HW_ORVIK_PRAR_PRG 0x02Cu
#define HW_ORVIK_SCAR_CUR 0x030u
#define HW_ORVIK_SCAR_PRG 0x034u
#define HW_ORVIK_WPSN_CUR 0x038u
#define HW_ORVIK_WPSN_PRG 0x03Cu
#define HW_ORVIK_BOOT7_CUR 0x040u
#define HW_ORVIK_BOOT7_PRG 0x044u
#define HW_ORVIK_BOOT4_CUR 0x048u
#define HW_ORVIK_BOOT4_PRG 0x04Cu

#define HW_ORVIK_CR_LOCK (1u << 0)
#define HW_ORVIK_CR_PG (1u << 1)
#define HW_ORVIK_CR_SER (1u << 2)
#define HW_ORVIK_CR_BER (1u << 3)
#define HW_ORVIK_CR_PSIZE_SHIFT 4u
#define HW_ORVIK_CR_PSIZE_MASK (3u << 4)
#define HW_ORVIK_CR_PSIZE_X64 (3u << 4)
#define HW_ORVIK_CR_FW (1u << 6) /* writes a partly filled flash word, the rest erased */
#define HW_ORVIK_CR_START (1u << 7)
#define HW_ORVIK_CR_SNB_SHIFT 8u
#define HW_ORVIK_CR_SNB_MASK (7u << 8)

#define HW_ORVIK_SR_BSY (1u << 0)
#define HW_ORVIK_SR_QW (1u << 3) /* a flash word is being filled or written */
#define HW_ORVIK_SR_EOP (1u << 16)
#define HW_ORVIK_SR_WRPERR (1u << 17)
#define HW_ORVIK_SR_PGSERR (1u << 18)
#define HW_ORVIK_SR_STRBERR (1u << 19)
#define HW_ORVIK_SR_INCERR (1u << 21)
#define HW_ORVIK_SR_OPERR (1u << 22)
#define HW_ORVIK_SR_RDPERR (1u << 23)
#define HW_ORVIK_SR_RDSERR (1u << 24)
#define HW_ORVIK_SR_ERRORS 0x01EE0000u /* every error flag; CCR clears them and EOP by the same bits */

#define HW_ORVIK_OPTCR_OPTLOCK (1u << 0)
#define HW_ORVIK_OPTCR_OPTSTART (1u << 1)
#define HW_ORVIK_OPTCR_MER (1u << 4) /* erases both banks */

#define HW_ORVIK_OPTSR_OPT_BUSY (1u << 0) /* OPTSR_CUR: the option commit runs */
#define HW_ORVIK_OPTSR_IWDG2_SW (1u << 5)
#define HW_ORVIK_OPTSR_RDP_SHIFT 8u
#define HW_ORVIK_OPTSR_RDP_MASK (0xFFu << 8)
#define HW_ORVIK_OPTSR_SECURITY (1u << 21)
#define HW_ORVIK_OPTSR_SWAP_BANK (1u << 31)
#define HW_ORVIK_RDP_LEVEL0 0xAAu
#define HW_ORVIK_RDP_LEVEL2 0xCCu

/* PRAR (proprietary area) and SCAR (secure area): 256-byte units from the bank base; an area
 * whose start lies above its end is empty. Bit 31 erases the area at a regression (DMEP, DMES). */
#define HW_ORVIK_AREA_START_MASK 0xFFFu
#define HW_ORVIK_AREA_END_SHIFT 16u
#define HW_ORVIK_AREA_END_MASK (0xFFFu << 16)
#define HW_ORVIK_AREA_ERASE (1u << 31)
#define HW_ORVIK_AREA_UNIT 256u
#define HW_ORVIK_NO_AREA 0x00000FFFu

/* The simulator's own port behind the secure-area service in system memory (no such register on
 * the device): the service stores the address of its records to RECORDS, then their number to
 * COUNT, which applies them. Each record is three words: size in bytes, start address, DMES. */
#define HW_ORVIK_SERVICE_COUNT 0x0F8u
#define HW_ORVIK_SERVICE_RECORDS 0x0FCu
#define HW_ORVIK_SERVICE_ENTRY 0x1FF089B2u     /* system memory version 0x0900: 0x1FF089DE */
#define HW_ORVIK_SERVICE_ENTRY_0900 0x1FF089DEu
#define HW_ORVIK_SERVICE_FLAGS 0x58000528u     /* bit 0 set: no secure-area service */

#define HW_ORVIK_FLASH_WORD 32u
#define HW_ORVIK_SECTOR_SIZE 0x20000u
#define HW_ORVIK_SECTORS_PER_BANK 8u
#define HW_ORVIK_BANK_SIZE 0x100000u

#endif
