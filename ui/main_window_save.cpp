// Saving a view or the loaded file: the save dialog, the replace question, the start address of a
// raw binary file saved as records, the whole range read again when only its first rows were, and
// the lines of the outcome. What is written and how comes from the session (file_save).
#include <QTabBar>

#include "common/status_code.h"
#include "session/file_save.h"
#include "ui/dialogs/start_address_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

namespace {

constexpr char kSaveCaption[] = "Save file...";

}  // namespace

std::optional<std::filesystem::path> CDravilDlg::AskSavePathWithDialog() { return AskFirmwareFilePath(this, true); }

CStartAddrDlg *CDravilDlg::StartAddressDialog() {
  if (!startAddress_) startAddress_ = new CStartAddrDlg(this);
  return startAddress_;
}

void CDravilDlg::SaveCommand() {
  const CFileMng &file = context_.LoadedFile();
  if (view_ == CurrentView::kFile) {
    if (!file.IsLoaded()) {
      ui_.ShowMessageBox("There's no loaded Binary File to save.", kSaveCaption, BoxIcon::kWarning, QuietRule::kSuppress);
      return;
    }
    if (SaveData(true) == 1) {
      context_.Files().SetModified(false);
      ShowFileTab();
      ShowFileView();
    }
    return;
  }
  if (state_.deviceBuffer.bytes.empty()) {
    ui_.ShowMessageBox("No data to save.", kSaveCaption, BoxIcon::kWarning, QuietRule::kSuppress);
    return;
  }
  SaveData(false);
}

int CDravilDlg::SaveData(bool fromFileView) {
  const std::optional<std::filesystem::path> chosen = askSavePath ? askSavePath() : AskSavePathWithDialog();
  if (!chosen) return 0;
  const std::filesystem::path path = *chosen;
  std::error_code error;
  if (std::filesystem::exists(path, error) &&
      !ui_.AskOkCancel("This file already exists. Do you want to replace it?", kSaveCaption, BoxIcon::kWarning,
                       QuietRule::kSuppress)) {
    return 0;
  }
  const SaveFormat format = SaveFormatOf(path);
  CFileMng &file = context_.LoadedFile();
  SaveContent content;
  if (fromFileView) {
    if (format == SaveFormat::kBinary && !file.IsBinary()) {
      ui_.LogMessage(kBinaryFromRecordsRefusal, log_kind::kError, false);
      ui_.ShowMessageBox(kBinaryFromRecordsRefusal, kSaveCaption, BoxIcon::kWarning, QuietRule::kSuppress);
      return 0;
    }
    std::optional<std::uint32_t> start;
    if (NeedsStartAddress(file, format)) {
      start = StartAddressDialog()->Ask();
      if (!start) return 0;
    }
    content = FileContent(file, format, start);
  } else {
    // Only the first rows may have been read: the buffer's whole range is read again first.
    MemoryViewBuffer &buffer = state_.deviceBuffer;
    if (buffer.size > kInitialReadLength) {
      if (!context_.Connection().ConnectionCheck()) return 2;
      PauseLiveUpdate();
      ui_.ShowWaitingPanel("Reading memory...", false, 0);
      std::vector<std::uint8_t> bytes(buffer.size, 0);
      const DeviceReadResult read = context_.DeviceMemoryReads().Read(buffer.base, buffer.size, bytes.data(), true);
      std::uint32_t size = buffer.size;
      if (read.status != status::kOk) {
        if (context_.Target().Probe().Version().J > 14 && read.failingKnown && read.failingAddress > buffer.base) {
          char text[48];
          std::snprintf(text, sizeof text, "Failed to read memory @%08X!", read.failingAddress);
          ui_.LogMessage(text, log_kind::kError, false);
          size = read.failingAddress - buffer.base;
        } else {
          size = 0;
        }
      }
      ui_.HideWaitingPanel();
      ResumeLiveUpdate();
      if (size == 0) {
        ui_.LogMessage(SaveFailedLine(path), log_kind::kInfo, false);
        return 0;
      }
      content = ViewContent(bytes, buffer.base, size);
    } else {
      content = ViewContent(buffer.bytes, buffer.base, buffer.size);
    }
  }
  if (!WriteSaveContent(path, format, content, saveInterrupt)) {
    ui_.LogMessage(SaveFailedLine(path), log_kind::kInfo, false);
    return 0;
  }
  if (view_ == CurrentView::kFile) {
    // The saved file is the loaded one from now on.
    context_.Settings().file = path.string();
    OpenFile({}, false);
  }
  ui_.LogMessage(SavedLine(path), log_kind::kInfo, false);
  return 1;
}
