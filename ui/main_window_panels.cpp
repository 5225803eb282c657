// The connection and control panels as the window runs them: the settings dialog (the Target
// menu, Ctrl+Shift+S and the toolbar) between a pause and a resume of the live update, with the
// device memory read anew after the dialog connected; the core panel (the Target menu), only when
// connected; and the SWV viewer (the Vortin menu and the toolbar).
#include "session/app_context.h"
#include "ui/dialogs/core_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/swv_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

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

CSWVDlg *CDravilDlg::SwvDialog() {
  if (!swvDialog_) swvDialog_ = new CSWVDlg(context_, this);
  return swvDialog_;
}

CCoreDlg *CDravilDlg::CoreDialog() {
  if (!coreDialog_) coreDialog_ = new CCoreDlg(context_, this);
  return coreDialog_;
}

void CDravilDlg::CoreCommand() {
  if (!context_.Connection().ConnectionCheck()) return;
  PauseLiveUpdate();
  if (context_.Options().ReadProtectionLevel() != 0) {
    ui_.LogMessage("Read Out Protection is activated!\nDebug features are available only when booting from SRAM memory!",
                   log_kind::kWarning, true);
  }
  CoreDialog()->Run();
  ResumeLiveUpdate();
}
