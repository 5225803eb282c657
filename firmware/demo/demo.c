/* The demo application: counts, prints over the ITM, keeps the watchdog quiet and obeys the
 * command word a debugger writes. It uses no interrupts and no exceptions: SysTick is polled, and
 * with PRIMASK set its interrupt only ends a WFI. */
#include "firmware/demo/demo.h"

#include <stdint.h>

#include "common/hw_constants.h"
#include "firmware/demo/device_info.h"
#include "firmware/demo/itm_print.h"
#include "firmware/demo/regs.h"

/* SysTick counts the core clock, which the simulated boards run at 25 MHz unless configured
 * otherwise; on another clock the counter just runs at another rate. */
#define CORE_CLOCK_HZ 25000000u
#define TICKS_PER_SECOND 100u
#define TICKS_PER_HELLO 50u
#define FLOOD_WORDS_PER_PASS 16u
/* Nothing answers above the private peripheral bus on any device: reading there is a bus fault. */
#define UNMAPPED_ADDRESS 0xF0000000u

static void StartSysTick(void) {
  REG32(HW_SYST_CSR) = 0;
  REG32(HW_SYST_RVR) = CORE_CLOCK_HZ / TICKS_PER_SECOND - 1u;
  REG32(HW_SYST_CVR) = 0;
  REG32(HW_SYST_CSR) = HW_SYST_CSR_ENABLE | HW_SYST_CSR_CLKSOURCE | HW_SYST_CSR_TICKINT;
}

/* True once per SysTick wrap: reading the control register clears COUNTFLAG. */
static int TickElapsed(void) {
  return (REG32(HW_SYST_CSR) & HW_SYST_CSR_COUNTFLAG) != 0;
}

/* Sleeps until the next SysTick wrap. The interrupt that the previous wrap left pending would end
 * the WFI at once, so it is cleared first. With deep set this is stop mode. */
static void SleepUntilTick(int deep) {
  REG32(HW_ICSR) = HW_ICSR_PENDSTCLR;
  if (deep) {
    REG32(HW_SCR) |= HW_SCR_SLEEPDEEP;
  }
  __asm volatile("dsb\n\twfi" ::: "memory");
  if (deep) {
    REG32(HW_SCR) &= ~HW_SCR_SLEEPDEEP;
  }
}

/* Standby: nothing is left running that could wake the core, and leaving standby is a reset. */
static void __attribute__((noreturn)) EnterStandby(void) {
  REG32(HW_SYST_CSR) = 0;
  REG32(HW_ICSR) = HW_ICSR_PENDSTCLR;
  REG32(HW_SCR) |= HW_SCR_SLEEPDEEP;
  for (;;) {
    __asm volatile("dsb\n\twfi" ::: "memory");
  }
}

/* A wild read: the core has no fault handler, so it locks up. */
static void __attribute__((noreturn)) Fault(void) {
  (void)REG32(UNMAPPED_ADDRESS);
  for (;;) {
  }
}

/* Writes stimulus port 0 without waiting for its FIFO, faster than any SWO line can carry. */
static void FloodItm(void) {
  if (!ItmPortEnabled(0)) {
    return;
  }
  for (unsigned i = 0; i < FLOOD_WORDS_PER_PASS; ++i) {
    REG32(HW_ITM_STIM(0)) = 0x2E2E2E2Eu; /* "...." */
  }
}

void RunDemo(void) {
  struct DeviceInfo device;
  IdentifyDevice(&device);
  volatile uint32_t *counter = (volatile uint32_t *)(uintptr_t)(device.ramBase + HW_DEMO_COUNTER_OFFSET);
  volatile uint32_t *command = (volatile uint32_t *)(uintptr_t)(device.ramBase + HW_DEMO_COMMAND_OFFSET);

  /* The command word is the debugger's and survives resets; the counter starts again. */
  *counter = 0;
  __asm volatile("cpsid i" ::: "memory");
  StartSysTick();

  unsigned untilHello = TICKS_PER_HELLO;
  for (;;) {
    uint32_t order = *command;
    switch (order) {
      case HW_DEMO_COMMAND_SLEEP:
        SleepUntilTick(0);
        break;
      case HW_DEMO_COMMAND_STOP:
        SleepUntilTick(1);
        break;
      case HW_DEMO_COMMAND_STANDBY:
        EnterStandby();
      case HW_DEMO_COMMAND_FAULT:
        Fault();
      case HW_DEMO_COMMAND_FLOOD_ITM:
        FloodItm();
        break;
      default:
        break;
    }
    if (!TickElapsed()) {
      continue;
    }
    /* Read-modify-write, so that a value the debugger writes is counted on from. */
    uint32_t ticks = *counter + 1u;
    *counter = ticks;
    /* The refresh key is harmless to a watchdog that was never started. */
    if (device.iwdgBase != 0 && order != HW_DEMO_COMMAND_NO_WATCHDOG) {
      REG32(device.iwdgBase + HW_IWDG_KR) = HW_IWDG_KEY_REFRESH;
    }
    if (--untilHello == 0) {
      untilHello = TICKS_PER_HELLO;
      if (device.hasItm && order != HW_DEMO_COMMAND_SPIN) {
        ItmPrint(0, "Hello from 0x%03X, tick %u\n", device.id, ticks);
        ItmPrint(1, "Tick %u\n", ticks);
      }
    }
  }
}
