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
}

bool AppContext::SaveSettings() {
  if (!settingsFolderReady_) return false;
  StoreConnection(target_.Settings(), settings_);
  return SaveSettingsSection(ini_, settings_);
}
