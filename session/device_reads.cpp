#include "session/device_reads.h"

#include <cstdio>

#include "common/status_code.h"
#include "target/memory_kind.h"

namespace {

// Segments of a loaded file that a loader at address 0 may claim lie below this.
constexpr std::uint32_t kClaimedSegmentEnd = 0x800000;

}  // namespace

std::optional<std::size_t> ClaimingLoader(const ExternalLoaderList &loaders, std::uint32_t address,
                                          const std::vector<_DataSegment> &fileSegments) {
  for (std::size_t i = 0; i < loaders.Size(); ++i) {
    const StorageInfo &info = loaders.At(i).storage_info;
    if (info.start_address != 0) continue;
    if (fileSegments.size() >= 2) {
      for (const _DataSegment &segment : fileSegments) {
        if (segment.start < kClaimedSegmentEnd && segment.start < info.device_size) return i;
      }
    } else if (address < info.device_size) {
      return i;
    }
  }
  return std::nullopt;
}

std::string RoutedZoneLine(std::uint32_t start, std::uint32_t end, const std::string &loaderName) {
  char text[96];
  std::snprintf(text, sizeof text, "The memory zone [0x%08X 0x%08X] is read using external loader ", start, end);
  return text + loaderName + "  ";
}

DeviceReadRoute DeviceReads::RouteFor(std::uint32_t address, const std::vector<_DataSegment> &fileSegments) const {
  DeviceReadRoute route;
  if (const std::optional<std::size_t> claim = ClaimingLoader(loaders_, address, fileSegments)) {
    route.routed = true;
    route.loader = loaders_.At(*claim).path;
    route.loaderName = loaders_.At(*claim).storage_info.device_name;
  }
  return route;
}

void DeviceReads::SetRoute(DeviceReadRoute route) {
  std::lock_guard lock(mutex_);
  route_ = std::move(route);
}

DeviceReadRoute DeviceReads::Route() const {
  std::lock_guard lock(mutex_);
  return route_;
}

bool DeviceReads::ThroughLoader(std::uint32_t address) const {
  return InExternalWindow(address) || Route().routed;
}

DeviceReadResult DeviceReads::Read(std::uint32_t address, std::uint32_t length, std::uint8_t *into,
                                   bool showProgress) {
  DeviceReadResult result;
  const DeviceReadRoute route = Route();
  if (InExternalWindow(address) || route.routed) {
    // In a window the loader is the selected one that holds the address; a claim names its own.
    result.status = loader_.ReadThroughLoaderLocked(address, length, into, route.routed, route.loader);
    return result;
  }
  std::uint32_t fault = 0, offset = 0;
  result.status = target_.ReadMemoryWithProgress(address, length, into, &fault, &offset, showProgress, false);
  if (result.status != status::kOk && fault >= address && std::uint64_t(fault) < std::uint64_t(address) + length) {
    result.failingKnown = true;
    result.failingAddress = fault;
  }
  return result;
}

std::optional<std::uint32_t> DeviceReads::ReadBeforeFailure(const DeviceReadResult &read, std::uint32_t address) const {
  if (read.status == status::kOk || !read.failingKnown || read.failingAddress <= address) return std::nullopt;
  if (target_.Probe().Version().J <= 14) return std::nullopt;
  return read.failingAddress - address;
}

std::string FailedReadLine(std::uint32_t failingAddress) {
  char text[48];
  std::snprintf(text, sizeof text, "Failed to read memory @%08X!", failingAddress);
  return text;
}
