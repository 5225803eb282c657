/* The demo application's main loop. */
#ifndef DRAVIL_FIRMWARE_DEMO_DEMO_H
#define DRAVIL_FIRMWARE_DEMO_DEMO_H

void RunDemo(void) __attribute__((noreturn));

#endif
