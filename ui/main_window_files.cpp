// What the main window shows of Open file and Close file, which the session runs: the open dialog,
// the Binary File view and tab, the captions that name the loaded file.
#include <QAction>
#include <QLabel>
#include <QTabBar>

#include "session/file_texts.h"
#include "session/status_texts.h"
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

std::optional<std::filesystem::path> CDravilDlg::AskOpenPath() {
  return askOpenPath ? askOpenPath() : AskOpenPathWithDialog();
}

void CDravilDlg::ReleaseFileViews(bool closing) {
  RemoveComparisonTab();
  // The grid lets go of the bytes before they go.
  if (!closing) {
    DetachFileGrid();
  } else if (fileShownWidth_ != 0) {
    ui_.ShowWaitingPanel("Deleting grid...", false, 0);
    DetachFileGrid();
    ui_.HideWaitingPanel();
  }
}

void CDravilDlg::ShowOpenedFile() {
  ShowFile();
  Arrange(CurrentView::kFile);
  coreText_->setText(status_text::kNoGridSelected);
  fileGrid_->setFocus();
}

void CDravilDlg::ShowOpenFailed() { ShowFileTab(); }

void CDravilDlg::ShowFileClosed(bool fileWasLoaded) {
  tabs_->setTabText(1, "Binary File");
  if (fileWasLoaded && view_ != CurrentView::kDevice) ShowDeviceView();
}
