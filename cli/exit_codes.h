// What Vortin_CLI's exit status says: 0 for success, and one code per kind of failure, so that a
// script can tell a missing probe from a board that failed verification.
#pragma once

namespace exit_code {
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;          // any other failure
inline constexpr int kUsage = 2;           // the command line was not understood
inline constexpr int kNoProbe = 3;         // no probe on USB, or it could not be opened
inline constexpr int kConnection = 4;      // the probe found no usable target
inline constexpr int kOperation = 5;       // an erase, write, read or loader call failed on the target
inline constexpr int kVerification = 6;    // the memory does not hold what was written, or is not blank
inline constexpr int kFile = 7;            // a file could not be read, or did not load
inline constexpr int kProtection = 8;      // protection stood in the way and was not lifted
}  // namespace exit_code
