// The status line's texts: the connection, the device and the core's state.
#pragma once

#include <string>

namespace status_text {
inline constexpr char kDisconnected[] = " Disconnected";
inline constexpr char kConnected[] = " Connected";
inline constexpr char kNoDeviceId[] = " Device ID : ----------";
inline constexpr char kNoMemoryLoaded[] = " Core State : No Memory Loaded";
inline constexpr char kLiveUpdateDisabled[] = " Core State : Live Update Disabled";
inline constexpr char kNoGridSelected[] = " Core State : No Memory Grid Selected";

// " Core State : " and the state's name.
inline std::string CoreState(const std::string &name) { return " Core State : " + name; }
}  // namespace status_text
