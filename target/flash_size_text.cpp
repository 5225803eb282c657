#include "target/flash_size_text.h"

#include <cstdio>

#include "target/device_identity.h"
#include "target/device_parameters.h"

std::string FlashSizeText(std::uint32_t kbytes, std::uint32_t deviceId) {
  if (kbytes == kFlashSizeUnknown) {
    switch (deviceId) {
      case 0x449: return "1MBytes";
      case 0x451: return "2MBytes";
      case 0x452: return "512KBytes";
      default: return "Unknown";
    }
  }
  if (IsFlashSizeUnknown(kbytes)) return "Unknown";
  char text[32];
  if (kbytes > 1023 && kbytes % 1024 == 0) {
    std::snprintf(text, sizeof text, "%lu Mbytes", static_cast<unsigned long>(kbytes / 1024));
  } else if (kbytes > 1023 && kbytes % 128 == 0) {
    std::snprintf(text, sizeof text, "%1.1f MBytes", kbytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%lu KBytes", static_cast<unsigned long>(kbytes));
  }
  return text;
}
