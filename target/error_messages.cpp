/*
 * Turns status codes into user messages and logs them. MessageOfStatus searches a constant table
 * and falls back to a general text, and ReportError passes the result to the user interface after
 * filtering out success.
 */
#include "target/error_messages.h"

#include <array>

#include "common/status_code.h"

namespace {

// The text points to a string literal, so messages can be handed on without copying or freeing
// them.
struct Row {
  int code;
  const char *text;
};

constexpr std::array kMessages{
    Row{status::kNoProbe, "No Vortin detected"},
    Row{status::kDriverMissing, "Failure loading VortinUSBDriver.dll"},
    Row{status::kUsbError, "Vortin USB communication error"},
    Row{status::kNoTarget, "No target connected"},
    Row{status::kNoHwBreakpoint, "No more hardware breakpoints"},
    Row{status::kBadBreakpoint, "Bad breakpoint address"},
    Row{status::kUnknownTarget, "Unknown target connected"},
    Row{status::kLoaderOpen, "Failure opening flash loader"},
    Row{status::kLoaderRead, "Failure reading flash loader"},
    Row{status::kLoaderRun, "Failure running flash loader"},
    Row{status::kFlashProgramming, "Flash programming error"},
    Row{status::kVerification, "Memory verification error"},
    Row{status::kLoaderTimeout, "Timeout during flash programming"},
    Row{status::kFirmwareTooOld, "Old Vortin firmware detected. Please upgrade it."},
    Row{status::kFirmwareNotLatest, "Firmware out of date"},
    Row{status::kResetFailed, "Can't reset the core"},
    Row{status::kHeldInReset, "Core is held in reset"},
    Row{status::kHaltFailed, "Can't halt the core"},
    Row{status::kUnexpectedStatus, "Internal command error"},
    Row{status::kBadParameter, "Internal parameter error"},
    Row{status::kLoaderFailed, "Memory-Loader error"},
};

}  // namespace

// The firmware warning has its own kind because Connect returns that code for a connection that
// works. The search is linear and the first matching row wins. Success has no row here, so a
// direct call with it yields the fallback text.
StatusMessage MessageOfStatus(int code) {
  const int kind = code == status::kFirmwareNotLatest ? log_kind::kWarning : log_kind::kError;
  for (const Row &row : kMessages)
    if (row.code == code) return {row.text, kind};
  return {"Unexpected error", kind};
}

void ReportError(UserInterface &ui, int code, int popup) {
  // Must come before the lookup, which would otherwise report success as "Unexpected error".
  if (code == status::kOk) return;
  const StatusMessage message = MessageOfStatus(code);
  ui.LogMessage(message.text, message.kind, popup != 0);
}
