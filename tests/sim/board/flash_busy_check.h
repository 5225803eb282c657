// The status a flash controller shows over one operation of ns nanoseconds, on the test's clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/sim/board/fake_board_services.h"

namespace sim {

// Right after the start, status() reads busy even for an operation of no time; it still does just
// before the end, and reads done once the time is over.
template <typename ReadStatus>
void ExpectBusyFor(FakeBoardServices &services, ReadStatus status, std::uint32_t busy, std::uint32_t done,
                   std::uint64_t ns) {
  EXPECT_EQ(status(), busy) << "busy right after the start, even for no time";
  if (ns > 0) {
    services.Advance(ns - 1);
    EXPECT_EQ(status(), busy) << "still busy just before the end";
  }
  services.Advance(1);
  EXPECT_EQ(status(), done);
}

}  // namespace sim
