// The wire to the target and the ways of resetting it: chosen in the settings, stored in the
// settings file, sent to the probe.
#pragma once

enum DebugInterface : int { kJtag = 0, kSwd = 1 };

enum ResetMode : int { kHardwareReset = 0, kSoftwareReset = 1, kCoreReset = 2 };
