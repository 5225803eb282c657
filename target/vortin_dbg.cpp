#include "target/vortin_dbg.h"

#include <utility>

#include "target/device_identity.h"

VortinDBG::VortinDBG(std::filesystem::path programFolder, cErrLog &log)
    : programFolder_(std::move(programFolder)), probe_(std::make_unique<DbgDev>(0, log)) {}

VortinDBG::~VortinDBG() = default;

std::string VortinDBG::DeviceName() const {
  return ::DeviceName(device_.device_id, device_.cpuid, device_.flash_size);
}

std::filesystem::path VortinDBG::LoaderFile() const {
  return LoaderFilePath(programFolder_.string(), device_.loader_file);
}
