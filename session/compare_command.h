// The two comparisons: device memory against the loaded file, and the loaded file against a second
// one. A front end runs them and shows both sides and the differences through a CompareCommandView.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/file_mng.h"
#include "session/comparison.h"
#include "session/file_commands.h"

class AppContext;

class CompareCommandView : public virtual FileCommandView {
 public:
  // The bytes a row of the grids shows.
  virtual int DataWidth() const = 0;
  // The target is held while a command uses it, and let go after (the front end's workers stand back).
  virtual void HoldTarget() = 0;
  virtual void ReleaseTarget() = 0;
  // The dialog for the second file; nothing when cancelled.
  virtual std::optional<std::filesystem::path> AskComparePath() = 0;
  // Where a raw binary file lies on the device; nothing when cancelled.
  virtual std::optional<std::uint32_t> AskStartAddress() = 0;
  // The view of the second file lets go of its bytes before they go.
  virtual void ReleaseSecondFile() = 0;
  // The range about to be read, shown in the address and size fields.
  virtual void ShowComparedRange(std::uint32_t start, std::uint64_t size) = 0;
  // Both sides in the comparison tab, named title, with their differences marked; the device's
  // bytes (one after the other for the file's segments) become the Device Memory view's.
  virtual void ShowDeviceComparison(const ComparedFile &file, std::vector<std::uint8_t> device, const std::string &title,
                                    const ComparisonResult &result) = 0;
  virtual void ShowTwoFileComparison(const CFileMng &second, const std::string &title,
                                     const ComparisonResult &result) = 0;
};

class CompareCommands {
 public:
  explicit CompareCommands(AppContext &context) : context_(context) {}
  void CompareDeviceWithFile(CompareCommandView &view);
  void CompareTwoFiles(CompareCommandView &view);

 private:
  AppContext &context_;
  std::unique_ptr<CFileMng> second_;  // the second file of the last comparison of two files
};
