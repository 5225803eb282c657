#include "loader/loader_description.h"

#include "loader/loader_messages.h"

namespace {

bool NeedsEraseAndWrite(std::uint16_t type) { return type == 1 || type == 2 || type == 3 || type == 7 || type == 8; }

// The order the functions are looked up in.
constexpr LoaderFunction kLookupOrder[] = {
    LoaderFunction::kInit,       LoaderFunction::kMassErase,  LoaderFunction::kSectorErase,
    LoaderFunction::kBreakPoint, LoaderFunction::kVerify,     LoaderFunction::kRead,
    LoaderFunction::kWrite,      LoaderFunction::kWriteOB,    LoaderFunction::kEraseBank1,
    LoaderFunction::kEraseBank2, LoaderFunction::kCheckSum};

}  // namespace

int DescribeLoader(LoaderFile &file, LoaderContext &context) {
  if (const int rc = file.ReadStorageInfo(context.storage); rc != 0) return rc;
  context.storageSegment = static_cast<std::uint16_t>(file.StorageInfoSegment());
  for (LoaderFunction f : kLookupOrder) {
    std::uint64_t value = 0;
    if (file.FindSymbol(LoaderFunctionName(f), &value) == 0) context.functions[static_cast<std::size_t>(f)] = value;
  }
  if (!context.Has(LoaderFunction::kInit)) return loader_error::kFunctionMissing;
  if (NeedsEraseAndWrite(context.storage.device_type) &&
      (!context.Has(LoaderFunction::kSectorErase) || !context.Has(LoaderFunction::kWrite))) {
    return loader_error::kFunctionMissing;
  }
  return 0;
}

std::uint64_t CopiedSize(const LoaderFile &file) {
  std::uint64_t copied = 0;
  for (std::size_t i = 0; i < file.SegmentCount(); ++i) {
    if (i != file.StorageInfoSegment() && file.Segment(i).type == 1) copied += file.Segment(i).bytes.size();
  }
  return copied;
}
