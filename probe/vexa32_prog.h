// cVexa32Prog: runs a small routine in target RAM through the probe link: the image and its
// parameters written, the stack and entry set, breakpoints on its end points, the core run and
// polled until it stops, and where it stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "probe/dbg_dev.h"

struct RamRoutine {
  std::span<const std::uint8_t> image;
  std::uint32_t base = 0;  // where the image goes
  std::uint32_t size = 0;  // bytes written there: the image, padded with zeros
  struct Parameter {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Parameter> parameters;
  std::uint32_t stack = 0;  // MSP
  std::uint32_t entry = 0;  // PC
  std::vector<std::uint32_t> endPoints;  // each gets a breakpoint
  bool maskInterrupts = false;
  int polls = 100;  // of about 1 ms each
};

class cVexa32Prog {
 public:
  // link gives the probe link in use (it is re-created at every connection).
  explicit cVexa32Prog(std::function<DbgDev &()> link) : link_(std::move(link)) {}

  // Runs the routine on the core behind ap: 0 with the address the core stopped at, or the status
  // of the step that failed. A routine still running after its polls is halted where it is.
  // eachPoll runs on every poll (the watchdogs, the user interface).
  int RunRoutine(const RamRoutine &routine, std::uint8_t ap, const std::function<void()> &eachPoll,
                 std::uint32_t *stoppedAt);

 private:
  std::function<DbgDev &()> link_;
};
