// The demo application images the simulator preloads into a board's flash (preset "demo"), one
// per architecture, cross-built from firmware/demo/ and embedded at build time.
#pragma once

namespace sim {

struct FirmwareImage {
  const unsigned char *data;
  unsigned size;
};

// The image for an Armv6-M core, or else the Armv7-M image; both are linked at 0x08000000.
FirmwareImage DemoImage(bool armv6m);

}  // namespace sim
