// The Settings command as the window runs it (the Target menu, Ctrl+Shift+S and the toolbar): the
// settings dialog between a pause and a resume of the live update, and the device memory read
// anew after the dialog connected.
#include "ui/dialogs/settings_dialog.h"
#include "ui/main_window.h"

CSettingsDlg *CDravilDlg::SettingsDialog() {
  if (!settingsDialog_) settingsDialog_ = new CSettingsDlg(context_, this);
  return settingsDialog_;
}

void CDravilDlg::SettingsCommand() {
  PauseLiveUpdate();
  const bool connected = SettingsDialog()->Run();
  ResumeLiveUpdate();
  if (connected) ReadMemoryView();
}
