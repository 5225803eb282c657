/*
 * Manages the lifetime of the probe link and answers simple questions about the device from the
 * stored parameters. Each path here that destroys the link first tells it which cleanup to do on
 * closing, since that depends on the device and settings held by this object.
 */
#include "target/vortin_dbg.h"

#include <utility>

#include "target/debug_setup.h"
#include "target/device_identity.h"
#include "target/page_of_address.h"

VortinDBG::VortinDBG(UserInterface &ui, std::filesystem::path programFolder, cErrLog &log)
    : ui_(ui), programFolder_(std::move(programFolder)), log_(log), probe_(std::make_unique<DbgDev>(0, log)) {}

VortinDBG::~VortinDBG() { PrepareCloseCleanup(); }

void VortinDBG::PrepareCloseCleanup() {
  probe_->SetCloseCleanup(LowPowerCleanupOf(device_.device_id, settings_.debug_in_low_power != 0));
}

void VortinDBG::RecreateProbeLink() {
  PrepareCloseCleanup();
  probe_.reset();  // the old link closes its connection before the new one binds
  probe_ = std::make_unique<DbgDev>(0, log_);
}

// The leading :: selects the free function; without it the member would be found instead.
std::uint32_t VortinDBG::PageOfAddress(std::uint32_t address) const { return ::PageOfAddress(device_, address); }

std::string VortinDBG::DeviceName() const {
  return ::DeviceName(device_.device_id, device_.cpuid, device_.flash_size);
}

std::filesystem::path VortinDBG::LoaderFile() const {
  return LoaderFilePath(programFolder_.string(), device_.loader_file);
}
