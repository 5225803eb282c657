// A loader file read the way the program's loader engine reads it: the acceptance checks, the
// StorageInfo record, the function symbols and the segments that go to target RAM.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "loader/loader_file.h"
#include "loader/loader_messages.h"
#include "loader/storage_info.h"

namespace loadertest {

// The program's loader error numbers that reading a file can give.
inline constexpr int kFileNotAccessible = loader_error::kFileNotAccessible;
inline constexpr int kNoStorageInfo = loader_error::kNoStorageInfo;
inline constexpr int kMandatoryFunctionMissing = loader_error::kFunctionMissing;
inline constexpr int kNotExecutable = loader_error::kNotExecutable;
inline constexpr int kNotArm = loader_error::kNotArm;

struct LoadSegment {
  std::uint32_t address = 0;  // where it was linked; the engine does not look at it
  std::vector<std::uint8_t> bytes;
};

struct LoaderImage {
  std::filesystem::path file;
  StorageInfo storage;
  std::size_t storageSegment = 0;     // index among the program headers
  std::vector<LoadSegment> copied;    // the other loadable segments, in file order
  std::map<std::string, std::uint32_t> functions;  // only the functions present

  std::optional<std::uint32_t> Function(const std::string &name) const;
  std::uint32_t CopiedSize() const;  // total file bytes of the copied segments
};

struct LoaderFileError {
  int number = 0;  // loader error number
  std::string message;
};

// Reads and checks a loader file; false with the error number and a message when the engine would
// refuse it.
bool ReadLoaderImage(const std::filesystem::path &file, LoaderImage &image, LoaderFileError &error);

}  // namespace loadertest
