#include "loader/loader_context.h"

const char *LoaderFunctionName(LoaderFunction function) {
  static constexpr const char *kNames[kLoaderFunctionCount] = {
      "Init",    "BreakPoint", "Verify",      "Read",       "Write",   "WriteOB",
      "MassErase", "SectorErase", "EraseBank1", "EraseBank2", "CheckSum"};
  return kNames[static_cast<std::size_t>(function)];
}

int LoaderTimeLimits::Of(LoaderFunction function) const {
  switch (function) {
    case LoaderFunction::kInit: return init;
    case LoaderFunction::kRead: return read;
    case LoaderFunction::kWrite:
    case LoaderFunction::kWriteOB: return write;
    case LoaderFunction::kSectorErase: return sectorErase;
    case LoaderFunction::kVerify: return verify;
    default: return longRunning;
  }
}
