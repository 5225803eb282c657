/*
 * Reads a loader file through the engine's own LoaderFile and DescribeLoader, then turns the
 * outcome into a filled LoaderImage or one error number with a message. The checks run from
 * opening the file, through the StorageInfo symbol, to the mandatory functions, so the first
 * failure decides the number. Segments are gathered last, which leaves the copied list empty for a
 * refused file.
 */
#include "tests/sim/loader/loader_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "loader/loader_description.h"

namespace loadertest {

namespace {

bool Fail(LoaderFileError &error, int number, std::string message) {
  error.number = number;
  error.message = std::move(message);
  return false;
}

}  // namespace

std::optional<std::uint32_t> LoaderImage::Function(const std::string &name) const {
  const auto it = functions.find(name);
  if (it == functions.end()) return std::nullopt;
  return it->second;
}

std::uint32_t LoaderImage::CopiedSize() const {
  std::uint32_t size = 0;
  // Gaps between segment addresses do not count: segments of 0x100 and 0x20 bytes give 0x120
  // wherever they were linked.
  for (const LoadSegment &s : copied) size += static_cast<std::uint32_t>(s.bytes.size());
  return size;
}

bool ReadLoaderImage(const std::filesystem::path &file, LoaderImage &image, LoaderFileError &error) {
  image = LoaderImage{};
  error = LoaderFileError{};
  LoaderFile loader;
  switch (loader.Open(file)) {
    case 0: break;
    case kNotExecutable: return Fail(error, kNotExecutable, file.string() + ": not ET_EXEC");
    case kNotArm: return Fail(error, kNotArm, file.string() + ": not EM_ARM");
    default: return Fail(error, kFileNotAccessible, file.string() + ": not an accessible ELF file");
  }
  // Only the symbol's presence matters here; the address is not used again.
  std::uint64_t address = 0;
  if (loader.FindSymbol("StorageInfo", &address) != 0)
    return Fail(error, kNoStorageInfo, file.string() + ": no symbol StorageInfo");
  // What the engine reads and checks before it places a loader.
  LoaderContext context;
  // The result is judged only after storage and functions are copied out, so a refusal still shows
  // what was found.
  const int described = DescribeLoader(loader, context);
  image.file = file;
  image.storage = context.storage;
  image.storageSegment = context.storageSegment;
  for (std::size_t i = 0; i < kLoaderFunctionCount; ++i) {
    const auto f = static_cast<LoaderFunction>(i);
    if (context.Has(f)) image.functions[LoaderFunctionName(f)] = static_cast<std::uint32_t>(context.Address(f));
  }
  if (described == kNoStorageInfo)
    return Fail(error, kNoStorageInfo, file.string() + ": no StorageInfo segment at the symbol, or a bad record");
  if (described == kMandatoryFunctionMissing) {
    return Fail(error, kMandatoryFunctionMissing,
                file.string() + (context.Has(LoaderFunction::kInit) ? ": Write or SectorErase missing"
                                                                      : ": no function Init"));
  }

  for (std::size_t i = 0; i < loader.SegmentCount(); ++i) {
    const LoaderSegment &segment = loader.Segment(i);
    // The index counts segments of every type, as storageSegment does, so skipped ones must not
    // shift it.
    if (segment.type != 1 || i == image.storageSegment) continue;  // loadable segments but the record's
    image.copied.push_back({segment.address, {segment.bytes.begin(), segment.bytes.end()}});
  }
  return true;
}

}  // namespace loadertest
