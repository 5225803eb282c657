#include "firmware/demo/itm_print.h"

#include <stdarg.h>

#include "common/hw_constants.h"
#include "firmware/demo/regs.h"

int ItmPortEnabled(unsigned port) {
  return (REG32(HW_ITM_TCR) & HW_ITM_TCR_ITMENA) != 0 && (REG32(HW_ITM_TER) & (1u << port)) != 0;
}

static void PutChar(unsigned port, char c) {
  /* A stimulus port reads 1 when its FIFO can take a write. The enable is checked again while
   * waiting: a debugger that switches tracing off must not leave the program stuck here. */
  for (;;) {
    if (!ItmPortEnabled(port)) {
      return;
    }
    if ((REG32(HW_ITM_STIM(port)) & 1u) != 0) {
      break;
    }
  }
  REG8(HW_ITM_STIM(port)) = (uint8_t)c;
}

static void PutNumber(unsigned port, uint32_t value, unsigned base, unsigned width, char pad) {
  char digits[10]; /* 4294967295 */
  unsigned count = 0;
  do {
    unsigned digit = value % base;
    digits[count++] = (char)(digit < 10 ? '0' + digit : 'A' + digit - 10);
    value /= base;
  } while (value != 0);
  for (; width > count; --width) {
    PutChar(port, pad);
  }
  while (count > 0) {
    PutChar(port, digits[--count]);
  }
}

void ItmPrint(unsigned port, const char *format, ...) {
  if (!ItmPortEnabled(port)) {
    return;
  }
  va_list args;
  va_start(args, format);
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      PutChar(port, *p);
      continue;
    }
    const char *start = p++;
    char pad = ' ';
    if (*p == '0') {
      pad = '0';
      ++p;
    }
    unsigned width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      width = width * 10 + (unsigned)(*p - '0');
    }
    if (*p == 'u') {
      PutNumber(port, va_arg(args, uint32_t), 10, width, pad);
    } else if (*p == 'X') {
      PutNumber(port, va_arg(args, uint32_t), 16, width, pad);
    } else if (*p == '%') {
      PutChar(port, '%');
    } else {
      /* Not a conversion this printer knows: show it as written. */
      for (; start != p && *start != '\0'; ++start) {
        PutChar(port, *start);
      }
      if (*p == '\0') {
        break;
      }
      PutChar(port, *p);
    }
  }
  va_end(args);
}
