#include "session/core_state_name.h"

#include "common/status_code.h"

const char *CoreStateNameOf(int state) {
  switch (state) {
    case kCoreRunning: return "Running";
    case kCoreHalted: return "Halted";
    case kCoreLockedUp: return "Lockup";
    case kCoreSleeping: return "Sleeping";
    case kCoreInReset: return "Reseted";
    default: return "Unkown";
  }
}

int ReadShownCoreState(DbgDev &probe, UserInterface &ui, std::uint8_t ap) {
  int state = kCoreStateUnknown;
  int rc = status::kOk;
  for (int i = 0; i < 5; ++i) {
    rc = probe.GetCoreState(&state, ap);
    ui.PumpMessages();
  }
  return rc == status::kOk ? state : kCoreStateUnknown;
}
