// The bytes a memory view shows (device memory or external memory) and what is known of them.
// The window owns it; the on-demand reader and live update write into it under the display lock.
#pragma once

#include <cstdint>
#include <vector>

struct MemoryViewBuffer {
  std::vector<std::uint8_t> bytes;  // zero-filled when allocated; size bytes
  std::uint32_t base = 0;           // target address of byte 0
  std::uint32_t size = 0;           // bytes the view shows
  std::uint32_t validLength = 0;    // bytes from byte 0 read from the target
  int displayedWidth = 0;           // the data width the view was last built with
  // Changes whenever the bytes are replaced, so that a read begun for the old bytes lands nowhere.
  std::uint64_t generation = 0;
};
