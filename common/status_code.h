// Status codes returned by the probe link, target access and the loader engine. 0 is success;
// the user's message for each code is kept with the target-access error table.
#pragma once

namespace status {

inline constexpr int kOk = 0;
inline constexpr int kNoProbe = 1;             // no probe, or it could not be opened
inline constexpr int kDriverMissing = 2;       // driver library missing or incomplete
inline constexpr int kUsbError = 3;            // a USB transfer with the probe failed
inline constexpr int kNoTarget = 4;            // no target answers
inline constexpr int kNoHwBreakpoint = 5;
inline constexpr int kBadBreakpoint = 6;
inline constexpr int kUnknownTarget = 7;       // unknown JTAG chain or device ID
inline constexpr int kLoaderOpen = 8;
inline constexpr int kLoaderRead = 9;
inline constexpr int kLoaderRun = 10;
inline constexpr int kFlashProgramming = 11;
inline constexpr int kVerification = 12;
inline constexpr int kLoaderTimeout = 13;
inline constexpr int kFirmwareTooOld = 14;
inline constexpr int kFirmwareNotLatest = 15;  // a warning: callers go on
inline constexpr int kResetFailed = 16;
inline constexpr int kHeldInReset = 17;
inline constexpr int kHaltFailed = 18;
inline constexpr int kUnexpectedStatus = 19;   // the probe answered a status word outside the table
inline constexpr int kBadParameter = 20;
inline constexpr int kNotSupported = 21;       // not offered by the probe's firmware or the driver flavour
inline constexpr int kModeRefused = 23;
inline constexpr int kNoDeviceInfo = 24;
inline constexpr int kLoaderFailed = 25;
inline constexpr int kNoUsbProbe = 27;         // no probe on USB, or the probe is not open
inline constexpr int kApInUse = 31;
inline constexpr int kTraceApOwner = 32;
inline constexpr int kApFault = 33;
inline constexpr int kTcpIdError = 34;

}  // namespace status
