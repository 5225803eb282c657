/* Text output on the ITM stimulus ports, as firmware writes it: only while the ITM and the port
 * are enabled, and only when the port's FIFO is ready. */
#ifndef DRAVIL_FIRMWARE_DEMO_ITM_PRINT_H
#define DRAVIL_FIRMWARE_DEMO_ITM_PRINT_H

#include <stdint.h>

int ItmPortEnabled(unsigned port);

/* A small printf: %u, %X (upper-case hexadecimal), each with an optional '0' flag and width, and
 * %%. Nothing is written while the port is disabled. */
void ItmPrint(unsigned port, const char *format, ...);

#endif
