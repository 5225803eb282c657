#include "flash/erase_flash.h"

#include <algorithm>

#include "common/status_code.h"
#include "target/device_identity.h"

int EraseFlash(int kind, LoaderEngine &loader, const DeviceParameters &device,
               const std::filesystem::path &flashLoader) {
  if (const int error = loader.PrepareLoader(0, true, flashLoader); error != 0) {
    loader.ReportLoaderError(error);
    return 0;
  }
  const LoaderContext &context = loader.Context();
  const std::uint32_t start = context.storage.start_address;
  int rc = status::kOk;
  switch (kind) {
    case erase_kind::kChip:
      if (context.Has(LoaderFunction::kMassErase)) {
        rc = loader.RunMassErase(start, true, flashLoader);
      } else {
        // Every sector; the loader's whole memory when the device's flash size is not known.
        const bool unknown = IsFlashSizeUnknown(device.flash_size) || device.flash_size == 0;
        const std::uint64_t size = unknown ? context.storage.device_size : std::uint64_t{device.flash_size} * 1024;
        if (size == 0) return 0;
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{start} + size - 1, UINT32_MAX);
        rc = loader.RunSectorErase(start, static_cast<std::uint32_t>(end), true, flashLoader);
      }
      break;
    case erase_kind::kBank1:
      if (!context.Has(LoaderFunction::kEraseBank1)) return 0;
      rc = loader.RunEraseBank(1, start, true, flashLoader);
      break;
    case erase_kind::kBank2:
      if (!context.Has(LoaderFunction::kEraseBank2)) return 0;
      rc = loader.RunEraseBank(2, start, true, flashLoader);
      break;
    default: return 1;
  }
  return rc == status::kOk ? 1 : 0;
}
