// How reads of the Device Memory view reach the target: through the probe, or through an external
// loader when the range lies in an external memory window or when a selected loader whose memory
// starts at address 0 claims the view's range (a serial flash mapped at 0, say). The window's read
// command sets the route; its workers read by it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/data_segment.h"
#include "loader/external_loader_list.h"
#include "loader/loader_engine.h"
#include "target/vortin_dbg.h"

struct DeviceReadRoute {
  bool routed = false;  // a loader at address 0 claims the view's reads
  std::filesystem::path loader;
  std::string loaderName;
};

// The first selected loader at address 0 whose memory holds the read address, or, when the loaded
// file has two or more segments, one of those segments below 0x800000.
std::optional<std::size_t> ClaimingLoader(const ExternalLoaderList &loaders, std::uint32_t address,
                                          const std::vector<_DataSegment> &fileSegments);
// "The memory zone [0x%08X 0x%08X] is read using external loader %s  ".
std::string RoutedZoneLine(std::uint32_t start, std::uint32_t end, const std::string &loaderName);

struct DeviceReadResult {
  int status = 0;
  bool failingKnown = false;  // a probe read names where it failed; a loader read does not
  std::uint32_t failingAddress = 0;
};

// "Failed to read memory @%08X!"
std::string FailedReadLine(std::uint32_t failingAddress);

class DeviceReads {
 public:
  DeviceReads(VortinDBG &target, LoaderEngine &loader, const ExternalLoaderList &loaders)
      : target_(target), loader_(loader), loaders_(loaders) {}

  // Chooses the route for a view of the range at address; logs nothing.
  DeviceReadRoute RouteFor(std::uint32_t address, const std::vector<_DataSegment> &fileSegments) const;
  void SetRoute(DeviceReadRoute route);
  DeviceReadRoute Route() const;

  // Whether a read at address goes through a loader on the current route.
  bool ThroughLoader(std::uint32_t address) const;
  // Reads length bytes at address by the current route: through the probe (with progress when
  // asked), or through the routed loader, or through the selected loader that holds the address.
  DeviceReadResult Read(std::uint32_t address, std::uint32_t length, std::uint8_t *into, bool showProgress);
  // How many bytes of a failed read at address still stand: a probe from firmware J15 names where
  // the read failed, and what came before that address was read. Nothing when none stand.
  std::optional<std::uint32_t> ReadBeforeFailure(const DeviceReadResult &read, std::uint32_t address) const;

 private:
  VortinDBG &target_;
  LoaderEngine &loader_;
  const ExternalLoaderList &loaders_;
  mutable std::mutex mutex_;
  DeviceReadRoute route_;
};
