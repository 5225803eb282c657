// The loader error numbers and the messages the engine reports for them.
#pragma once

#include "loader/loader_file.h"

namespace loader_error {
inline constexpr int kNoLoader = 1;
inline constexpr int kSeveralLoaders = 2;
// 3, 4, 7 and 8 come from reading the file (loader/loader_file.h).
inline constexpr int kNotTransferred = 5;
inline constexpr int kFunctionMissing = 6;
inline constexpr int kTooBig = 9;
inline constexpr int kNoDeviceInfo = 10;
inline constexpr int kInitFailed = 11;
inline constexpr int kMassEraseFailed = 12;
inline constexpr int kSectorEraseFailed = 13;
inline constexpr int kProgramFailed = 14;
inline constexpr int kReadFailed = 15;
inline constexpr int kEraseBank1Failed = 16;
inline constexpr int kEraseBank2Failed = 17;
}  // namespace loader_error

// The message of a loader error number; "Unexpected error" for numbers outside the table.
const char *LoaderErrorMessage(int number);
// Whether the message comes with a box: every number but the function failures 11 to 17.
bool LoaderErrorHasBox(int number);
