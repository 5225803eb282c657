// The file commands of the main window: Open file (with its dialog, the remembered file and
// dropped files) and Close file. What they say and decide comes from the session (file_texts).
#include <QAction>
#include <QTabBar>

#include "session/file_texts.h"
#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/file_dialogs.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

std::optional<std::filesystem::path> CDravilDlg::AskOpenPathWithDialog() { return AskFirmwareFilePath(this, false); }

void CDravilDlg::UpdateFileCaptions() {
  const CFileMng &file = context_.LoadedFile();
  ActionOf(ids::kCompareDeviceWithFile)->setText(QString::fromStdString(CompareDeviceCaption(file)));
  ActionOf(ids::kCompareTwoFiles)->setText(QString::fromStdString(CompareFilesCaption(file)));
}

bool CDravilDlg::OpenFile(const std::filesystem::path &given, bool forceDialog) {
  std::string &remembered = context_.Settings().file;
  const OpenPlan plan = PlanOpen(!given.empty(), firstOpenPending_, forceDialog, !remembered.empty());
  std::filesystem::path path = given;
  if (plan.source == OpenSource::kRemembered) path = remembered;
  if (plan.source == OpenSource::kDialog) {
    const std::optional<std::filesystem::path> chosen = askOpenPath ? askOpenPath() : AskOpenPathWithDialog();
    if (!chosen) return false;
    path = *chosen;
  }
  ui_.ShowWaitingPanel(plan.progressText, true, 2);
  const bool opened = LoadFile(path);
  ui_.HideWaitingPanel();
  if (opened) return true;
  if (plan.source == OpenSource::kGiven) {
    CloseFile(false);  // what was shown goes; the file that failed says why itself
    remembered.clear();
  }
  if (plan.forgetOnFailure) remembered.clear();
  return false;
}

void CDravilDlg::CloseFile(bool logged) {
  CFileMng &file = context_.LoadedFile();
  std::string &remembered = context_.Settings().file;
  if (file.IsLoaded()) {
    RemoveComparisonTab();
    // The grid lets go of the bytes before they go.
    if (fileShownWidth_ != 0) {
      ui_.ShowWaitingPanel("Deleting grid...", false, 0);
      DetachFileGrid();
      ui_.HideWaitingPanel();
    }
    file.Close();
    UpdateFileCaptions();
    fileModified_ = false;
    tabs_->setTabText(1, "Binary File");
    if (view_ != CurrentView::kDevice) ShowDeviceView();
  } else if (!remembered.empty()) {
    remembered.clear();
    tabs_->setTabText(1, "Binary File");
  } else {
    ui_.ShowMessageBox("No Binary File loaded!", "Dravil", BoxIcon::kWarning, QuietRule::kSuppress);
    return;
  }
  if (logged) ui_.LogMessage("Binary File closed.", log_kind::kPlain, false);
}
