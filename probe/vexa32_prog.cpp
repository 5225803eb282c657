#include "probe/vexa32_prog.h"

#include <chrono>
#include <thread>

#include "common/status_code.h"

int cVexa32Prog::RunRoutine(const RamRoutine &routine, std::uint8_t ap, const std::function<void()> &eachPoll,
                            std::uint32_t *stoppedAt) {
  DbgDev &dev = link_();
  if (stoppedAt) *stoppedAt = 0;
  dev.HaltCore(1, ap);
  std::vector<std::uint8_t> bytes(routine.image.begin(), routine.image.end());
  if (bytes.size() < routine.size) bytes.resize(routine.size, 0);
  if (const int rc = dev.WriteMemory(routine.base, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, ap);
      rc != status::kOk) {
    return rc;
  }
  for (const RamRoutine::Parameter &p : routine.parameters) {
    if (const int rc = dev.WriteMemory(p.address, p.bytes.data(), static_cast<std::uint32_t>(p.bytes.size()), nullptr,
                                       ap);
        rc != status::kOk) {
      return rc;
    }
  }
  if (const int rc = dev.WriteCoreRegister(kRegMsp, routine.stack, ap); rc != status::kOk) return rc;
  if (const int rc = dev.WriteCoreRegister(kRegPc, routine.entry, ap); rc != status::kOk) return rc;
  for (std::uint32_t end : routine.endPoints) {
    std::uint16_t saved = 0;
    dev.SetSoftwareBreakpoint(end, &saved, ap);
  }
  if (const int rc = dev.RunCore(routine.maskInterrupts ? 1 : 0, ap); rc != status::kOk) return rc;
  int state = kCoreRunning;
  for (int i = 0; i < routine.polls && state == kCoreRunning; ++i) {
    if (eachPoll) eachPoll();
    if (dev.GetCoreState(&state, ap) != status::kOk) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (state == kCoreRunning) dev.HaltCore(1, ap);  // never left running behind the caller
  std::uint32_t pc = 0;
  if (const int rc = dev.ReadCoreRegister(kRegPc, &pc, ap); rc != status::kOk) return rc;
  if (stoppedAt) *stoppedAt = pc;
  return status::kOk;
}
