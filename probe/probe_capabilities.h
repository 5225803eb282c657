// What each probe firmware allows. A failed check means the operation is not offered (code 21).
#pragma once

#include "probe/probe_version.h"

namespace probe_capabilities {

inline bool IsV2WithJ(const ProbeVersion &v, int j) { return !v.IsV1() && v.J >= j; }

inline bool CanSetSwdClock(const ProbeVersion &v) { return IsV2WithJ(v, 22); }
inline bool CanSetJtagClock(const ProbeVersion &v) { return IsV2WithJ(v, 24); }
// Target voltage and NRST.
inline bool CanMeasureAndDriveNrst(const ProbeVersion &v) { return IsV2WithJ(v, 13); }
// The probe's SWO trace capture.
inline bool CanCaptureTrace(const ProbeVersion &v) { return IsV2WithJ(v, 13); }
inline bool CanReadDap(const ProbeVersion &v) { return IsV2WithJ(v, 24); }
// Closing an access port, and ending debug on a port other than 0.
inline bool CanCloseAccessPort(const ProbeVersion &v) { return IsV2WithJ(v, 28); }
inline bool HasLongTransferStatus(const ProbeVersion &v) { return v.V >= 2 && v.J >= 15; }

inline bool HotPlugAllowed(const ProbeVersion &v, bool swd) { return v.J >= 15 || swd; }
inline bool ConnectUnderResetAllowed(const ProbeVersion &v, bool swd) { return v.J >= 15 || (!v.IsV1() && swd); }
inline bool HardwareResetAllowed(const ProbeVersion &v, bool swd) { return v.J >= 15 || (!v.IsV1() && swd); }

}  // namespace probe_capabilities
