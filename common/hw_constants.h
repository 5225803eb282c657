/* Register addresses, bit fields and keys of the Cortex-M cores and the Vexa32 devices, shared by
 * the program, the simulated boards and the programs that run on the target. Plain C, so that the
 * target programs can include it too. The keys are those of the architecture and the device
 * documentation; they are protocol constants, not secrets. */
#ifndef DRAVIL_COMMON_HW_CONSTANTS_H
#define DRAVIL_COMMON_HW_CONSTANTS_H

/* System Control Space. */
#define HW_CPUID 0xE000ED00u
#define HW_ICSR 0xE000ED04u
#define HW_VTOR 0xE000ED08u
#define HW_AIRCR 0xE000ED0Cu
#define HW_SCR 0xE000ED10u
#define HW_CCR 0xE000ED14u
#define HW_SHCSR 0xE000ED24u
#define HW_CFSR 0xE000ED28u
#define HW_HFSR 0xE000ED2Cu
#define HW_DFSR 0xE000ED30u
#define HW_MMFAR 0xE000ED34u
#define HW_BFAR 0xE000ED38u
#define HW_DHCSR 0xE000EDF0u
#define HW_DCRSR 0xE000EDF4u
#define HW_DCRDR 0xE000EDF8u
#define HW_DEMCR 0xE000EDFCu

/* xPSR: the Thumb state bit, which every start of code must set. */
#define HW_XPSR_T (1u << 24)

/* SysTick. */
#define HW_SYST_CSR 0xE000E010u
#define HW_SYST_RVR 0xE000E014u
#define HW_SYST_CVR 0xE000E018u
#define HW_SYST_CALIB 0xE000E01Cu
#define HW_SYST_CSR_ENABLE (1u << 0)
#define HW_SYST_CSR_TICKINT (1u << 1)
#define HW_SYST_CSR_CLKSOURCE (1u << 2)
#define HW_SYST_CSR_COUNTFLAG (1u << 16)

/* DHCSR: writes take effect only with the debug key in bits 31:16. */
#define HW_DHCSR_KEY 0xA05F0000u
#define HW_DHCSR_C_DEBUGEN (1u << 0)
#define HW_DHCSR_C_HALT (1u << 1)
#define HW_DHCSR_C_STEP (1u << 2)
#define HW_DHCSR_C_MASKINTS (1u << 3)
#define HW_DHCSR_S_REGRDY (1u << 16)
#define HW_DHCSR_S_HALT (1u << 17)
#define HW_DHCSR_S_SLEEP (1u << 18)
#define HW_DHCSR_S_LOCKUP (1u << 19)
#define HW_DHCSR_S_RETIRE_ST (1u << 24)
#define HW_DHCSR_S_RESET_ST (1u << 25)

/* DEMCR. */
#define HW_DEMCR_VC_CORERESET (1u << 0)
#define HW_DEMCR_VC_HARDERR (1u << 10)
#define HW_DEMCR_TRCENA (1u << 24)

/* DFSR (write one to clear). */
#define HW_DFSR_HALTED (1u << 0)
#define HW_DFSR_BKPT (1u << 1)
#define HW_DFSR_VCATCH (1u << 3)

/* AIRCR: writes need VECTKEY in bits 31:16; reads show 0xFA05 there. */
#define HW_AIRCR_VECTKEY 0x05FA0000u
#define HW_AIRCR_VECTKEYSTAT 0xFA050000u
#define HW_AIRCR_VECTRESET (1u << 0)
#define HW_AIRCR_SYSRESETREQ (1u << 2)

/* ICSR: clears a pending SysTick interrupt. */
#define HW_ICSR_PENDSTCLR (1u << 25)

/* SCR. */
#define HW_SCR_SLEEPDEEP (1u << 2)

/* ITM. */
#define HW_ITM_BASE 0xE0000000u
#define HW_ITM_STIM(n) (HW_ITM_BASE + 4u * (n))
#define HW_ITM_TER 0xE0000E00u
#define HW_ITM_TPR 0xE0000E40u
#define HW_ITM_TCR 0xE0000E80u
#define HW_ITM_LAR 0xE0000FB0u
#define HW_ITM_LSR 0xE0000FB4u
#define HW_ITM_TCR_ITMENA (1u << 0)
#define HW_ITM_TCR_TSENA (1u << 1)
#define HW_ITM_TCR_SYNCENA (1u << 2)
#define HW_CORESIGHT_UNLOCK_KEY 0xC5ACCE55u

/* DWT. */
#define HW_DWT_CTRL 0xE0001000u
#define HW_DWT_CYCCNT 0xE0001004u

/* TPIU. */
#define HW_TPIU_CSPSR 0xE0040004u
#define HW_TPIU_ACPR 0xE0040010u
#define HW_TPIU_SPPR 0xE00400F0u
#define HW_TPIU_FFCR 0xE0040304u

/* Debug unit (DBGMCU) of the Armv7-M devices, and of the Armv6-M devices at 0x40015800. */
#define HW_DBGMCU_IDCODE 0xE0042000u
#define HW_DBGMCU_CR 0xE0042004u
#define HW_DBGMCU_APB1_FZ 0xE0042008u
#define HW_DBGMCU_APB2_FZ 0xE004200Cu
#define HW_DBGMCU_V6_IDCODE 0x40015800u
#define HW_DBGMCU_V6_CR 0x40015804u
#define HW_DBGMCU_V6_APB1_FZ 0x40015808u
#define HW_DBGMCU_CR_DBG_SLEEP (1u << 0)
#define HW_DBGMCU_CR_DBG_STOP (1u << 1)
#define HW_DBGMCU_CR_DBG_STANDBY (1u << 2)
#define HW_DBGMCU_CR_TRACE_IOEN (1u << 5)
#define HW_DBGMCU_FZ_WWDG (1u << 11)
#define HW_DBGMCU_FZ_IWDG (1u << 12)

/* Device identification. Armv6-M cores read the ID at HW_DBGMCU_V6_IDCODE; Armv7-M cores search
 * HW_DBGMCU_IDCODE, then these in this order. The ID is bits 11:0 of the word, at 0x9A8's
 * location after a shift right by HW_DEVICE_ID_0X9A8_SHIFT. */
#define HW_DEVICE_ID_MASK 0xFFFu
#define HW_DBGMCU_IDCODE_0X450 0x5C001000u
#define HW_DBGMCU_IDCODE_0X450_M4 0xE00E1000u
#define HW_DEVICE_ID_0X9A8 0x40004000u
#define HW_DEVICE_ID_0X9A8_SHIFT 12u
#define HW_DEVICE_ID_ALT 0xE0044000u

/* Where loaders and the demo application find RAM. */
#define HW_RAM_BASE 0x20000000u
#define HW_RAM_BASE_0X450 0x24000000u

/* Independent watchdog. */
#define HW_IWDG_BASE 0x40003000u
#define HW_IWDG1_BASE_0X450 0x58004800u
#define HW_IWDG2_BASE_0X450 0x58004C00u
#define HW_IWDG_KR 0x00u
#define HW_IWDG_PR 0x04u
#define HW_IWDG_RLR 0x08u
#define HW_IWDG_SR 0x0Cu
#define HW_IWDG_WINR 0x10u
#define HW_IWDG_KEY_REFRESH 0xAAAAu
#define HW_IWDG_KEY_ACCESS 0x5555u
#define HW_IWDG_KEY_START 0xCCCCu

/* Window watchdog. */
#define HW_WWDG_BASE 0x40002C00u
#define HW_WWDG_CR 0x00u
#define HW_WWDG_CFR 0x04u
#define HW_WWDG_CR_WDGA (1u << 7)

/* 0x495: flash SFR (DDS bit) and PWR CR4 (C2BOOT bit). */
#define HW_0X495_FLASH_SFR 0x58004080u
#define HW_0X495_FLASH_SFR_DDS (1u << 12)
#define HW_0X495_PWR_CR4 0x5800040Cu
#define HW_0X495_PWR_CR4_C2BOOT (1u << 15)

/* Demo application: its counter and command words, at these offsets from the RAM base. */
#define HW_DEMO_COUNTER_OFFSET 0x100u
#define HW_DEMO_COMMAND_OFFSET 0x104u
/* Values of the command word; any other value runs normally. */
#define HW_DEMO_COMMAND_SLEEP 1u       /* WFI until each SysTick wrap */
#define HW_DEMO_COMMAND_STOP 2u        /* the same with SLEEPDEEP */
#define HW_DEMO_COMMAND_STANDBY 3u     /* SLEEPDEEP and WFI for good */
#define HW_DEMO_COMMAND_FAULT 4u       /* a bus fault, hence lockup */
#define HW_DEMO_COMMAND_FLOOD_ITM 5u   /* stimulus port 0 written faster than SWO carries */
#define HW_DEMO_COMMAND_NO_WATCHDOG 6u /* the independent watchdog is no longer refreshed */
#define HW_DEMO_COMMAND_SPIN 7u        /* keeps running, prints nothing */

#endif
