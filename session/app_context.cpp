#include "session/app_context.h"

AppContext::AppContext(UserInterface &ui, AppPaths paths, cErrLog &log)
    : ui_(ui), paths_(std::move(paths)), log_(log), ini_(paths_.SettingsFile()),
      target_(ui, paths_.programFolder, log), loadedFile_(ui), connection_(*this),
      loader_(target_, ui, connection_, externalLoaders_, displayLock_),
      deviceReads_(target_, loader_, externalLoaders_),
      options_(target_, loader_, ui),
      files_(loadedFile_, settings_, ui) {}

void AppContext::LoadSettings() {
  settingsFolderReady_ = CreateSettingsFolder(paths_.settingsFolder);
  settings_ = SettingsSection{};
  LoadSettingsSection(ini_, settings_);
  ApplyToConnection(settings_, target_.Settings());
  connection_.SetTraceLog(settings_.trace_log);
  programOptions_.resetOption = programOptions_.resetBox = settings_.run_after_program != 0;
  programOptions_.fullChecksumBox = settings_.flash_checksum != 0;
  programOptions_.skipEraseBox = settings_.skip_erase != 0;
  programOptions_.skipProtectionBox = settings_.skip_flash_protection != 0;
}

bool AppContext::SaveSettings() {
  if (!settingsFolderReady_) return false;
  StoreConnection(target_.Settings(), settings_);
  settings_.run_after_program = programOptions_.resetOption ? 1 : 0;
  settings_.flash_checksum = programOptions_.fullChecksumBox ? 1 : 0;
  settings_.skip_erase = programOptions_.skipEraseBox ? 1 : 0;
  settings_.skip_flash_protection = programOptions_.skipProtectionBox ? 1 : 0;
  return SaveSettingsSection(ini_, settings_);
}
