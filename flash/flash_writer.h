// Putting bytes at any address of the target by the way its memory takes them: flash and OTP
// through the device's flash loader, external memories through their loader, RAM and everything
// else by direct transfer. Flash is written a unit at a time (flash/flash_write_plan.h); single
// values are merged into the unit that holds them and read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/user_interface.h"
#include "loader/loader_engine.h"
#include "optionbytes/option_bytes.h"
#include "target/vortin_dbg.h"

// One value of a list written in one operation.
struct PROG_STRUCT {
  std::uint32_t address = 0;
  std::uint32_t value = 0;
};

class FlashWriter {
 public:
  FlashWriter(VortinDBG &target, LoaderEngine &loader, OptionBytes &options, UserInterface &ui)
      : target_(target), loader_(loader), options_(options), ui_(ui) {}

  // Writes a range through the loader the caller prepared, unit by unit; on failure false with the
  // address that failed and the bytes written before it.
  bool WriteFlashRange(std::uint32_t address, std::uint32_t length, const std::uint8_t *data, bool showProgress,
                       std::uint32_t *failAddress, std::uint32_t *done, bool byPath, const std::filesystem::path &path);
  // Erases the unit holding address (each data-memory bank it reaches) and writes length bytes.
  int EraseAndWriteBlock(std::uint32_t address, std::uint32_t length, const std::uint8_t *data, bool byPath,
                         const std::filesystem::path &path);
  // Merges length bytes into the unit holding them (the caller keeps them inside one unit) and
  // writes the unit back.
  int RewriteSectorRange(std::uint32_t address, const std::uint8_t *data, std::uint32_t length, StorageInfo &info,
                         bool byPath, const std::filesystem::path &path);
  // A range by the address's way; useLoader sends it through the loader at loaderPath instead.
  bool WriteTargetRange(std::uint32_t address, const std::uint8_t *data, std::uint32_t length, bool useLoader,
                        const std::filesystem::path &loaderPath);
  // A list of values of width bytes, each run of consecutive addresses as one range.
  bool WriteValueList(const std::vector<PROG_STRUCT> &list, int width, bool useLoader,
                      const std::filesystem::path &loaderPath);
  // One value of width bytes (1, 2 or 4); true when it reads back as written.
  bool WriteValue(std::uint32_t address, std::uint32_t value, int width);

 private:
  const DeviceParameters &Device() const { return target_.Device(); }
  // Loads a loader afresh: the flash loader by path, or the external loader for the address; false
  // after reporting why it could not.
  bool Prepare(std::uint32_t address, bool byPath, const std::filesystem::path &path);
  // The range as WriteTargetRange writes it, with or without progress.
  bool WriteRange(std::uint32_t address, const std::uint8_t *data, std::uint32_t length, bool useLoader,
                  const std::filesystem::path &loaderPath, bool showProgress, std::uint32_t *failAddress);
  // Writes the range in whole units of unit bytes through the loaded loader, the bytes around it in
  // its first and last unit read from the memory first; nothing is erased.
  int WriteInUnits(std::uint32_t address, const std::uint8_t *data, std::uint32_t length, std::uint32_t unit,
                   bool byPath, const std::filesystem::path &path);
  // Writes whole units read before (the merged bytes): as they are over erased bytes, else by
  // rewriting each erase unit they touch.
  int WriteMergedUnits(std::uint32_t start, std::vector<std::uint8_t> &bytes, std::uint32_t unit, bool writeInPlace,
                       bool byPath, const std::filesystem::path &path);
  bool DualBank1Mb(const StorageInfo &info) const;
  int WriteDirect(std::uint32_t address, const std::uint8_t *data, std::uint32_t length, bool showProgress,
                  std::uint32_t *failAddress);
  bool ReadBack(std::uint32_t address, std::uint8_t *bytes, std::uint32_t length);
  void LogWriteFailure(std::uint32_t address);

  VortinDBG &target_;
  LoaderEngine &loader_;
  OptionBytes &options_;
  UserInterface &ui_;
};
