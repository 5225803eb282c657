// Test-side handle on the scripted driver library: loads one variant of it, scripts its answers and
// reads back what the program sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/vortin_driver.h"
#include "tests/support/temp_folder.h"

class ScriptedDriver {
 public:
  // Variants: "primary", "both", "mass", "mass_no_exclusive", "incomplete". The variant's library is
  // copied into a folder of the test's own, which also receives the logs of a binding there.
  explicit ScriptedDriver(const std::string &variant);
  // Copies the variant's library into folder and loads that copy.
  ScriptedDriver(const std::string &variant, const std::filesystem::path &folder);
  // Loads the variant's library where the build put it.
  static ScriptedDriver InPlace(const std::string &variant);
  ~ScriptedDriver();
  ScriptedDriver(const ScriptedDriver &) = delete;
  ScriptedDriver &operator=(const ScriptedDriver &) = delete;

  static std::filesystem::path VariantFolder(const std::string &variant);
  const std::filesystem::path &Folder() const { return folder_; }

  void SetProbeCount(int count);
  void SetSerial(int index, const std::string &bytes);
  void SetResult(const std::string &call, int result);
  void SetVersion(const std::vector<std::uint8_t> &sixBytes);
  // Answer blocks whose command bytes start with prefix.
  void Answer(const std::vector<std::uint8_t> &prefix, int driverResult, const std::vector<std::uint8_t> &data,
              int times = 1);
  void ClearAnswers();
  void AnswerStatus(const std::vector<std::uint8_t> &prefix, std::uint16_t word, int times = 1);
  void SetSendDelayUs(int microseconds);
  int MaxConcurrentSends();

  struct Sent {
    vortin::CommandBlock block;
    std::vector<std::uint8_t> data;
  };
  std::vector<Sent> Blocks();
  std::vector<std::string> Calls();
  void ClearRecords();

 private:
  void Load();
  template <typename Fn>
  Fn Get(const char *name);

  struct InPlaceTag {};
  ScriptedDriver(const std::string &variant, InPlaceTag);

  std::unique_ptr<TempFolder> ownFolder_;
  std::filesystem::path folder_;
  void *handle_ = nullptr;
};
