#include "session/save_command.h"

#include "common/status_code.h"
#include "session/app_context.h"
#include "session/file_save.h"

namespace {

constexpr char kSaveCaption[] = "Save file...";

// Reads the view's whole range again; nothing when not a byte could be read.
std::optional<SaveContent> ReadViewAgain(AppContext &context, const DeviceViewBytes &device, SaveCommandView &view) {
  UserInterface &ui = context.Ui();
  view.HoldTarget();
  ui.ShowWaitingPanel("Reading memory...", false, 0);
  std::vector<std::uint8_t> bytes(device.size, 0);
  const DeviceReadResult read = context.DeviceMemoryReads().Read(device.base, device.size, bytes.data(), true);
  std::uint32_t size = device.size;
  if (read.status != status::kOk) {
    const std::optional<std::uint32_t> kept = context.DeviceMemoryReads().ReadBeforeFailure(read, device.base);
    if (kept) ui.LogMessage(FailedReadLine(read.failingAddress), log_kind::kError, false);
    size = kept.value_or(0);
  }
  ui.HideWaitingPanel();
  view.ReleaseTarget();
  if (size == 0) return std::nullopt;
  return ViewContent(bytes, device.base, size);
}

}  // namespace

SaveOutcome RunSaveCommand(AppContext &context, bool fromFileView, const DeviceViewBytes &device, SaveCommandView &view,
                           const FileReplaceHook &beforeReplace) {
  UserInterface &ui = context.Ui();
  CFileMng &file = context.LoadedFile();
  if (fromFileView && !file.IsLoaded()) {
    ui.ShowMessageBox("There's no loaded Binary File to save.", kSaveCaption, BoxIcon::kWarning, QuietRule::kSuppress);
    return SaveOutcome::kCancelled;
  }
  if (!fromFileView && device.bytes.empty()) {
    ui.ShowMessageBox("No data to save.", kSaveCaption, BoxIcon::kWarning, QuietRule::kSuppress);
    return SaveOutcome::kCancelled;
  }

  const std::optional<std::filesystem::path> chosen = view.AskSavePath();
  if (!chosen) return SaveOutcome::kCancelled;
  const std::filesystem::path path = *chosen;
  std::error_code error;
  if (std::filesystem::exists(path, error) &&
      !ui.AskOkCancel("This file already exists. Do you want to replace it?", kSaveCaption, BoxIcon::kWarning,
                      QuietRule::kSuppress)) {
    return SaveOutcome::kCancelled;
  }
  const SaveFormat format = SaveFormatOf(path);
  SaveContent content;
  if (fromFileView) {
    if (format == SaveFormat::kBinary && !file.IsBinary()) {
      ui.LogMessage(kBinaryFromRecordsRefusal, log_kind::kError, false);
      ui.ShowMessageBox(kBinaryFromRecordsRefusal, kSaveCaption, BoxIcon::kWarning, QuietRule::kSuppress);
      return SaveOutcome::kCancelled;
    }
    std::optional<std::uint32_t> start;
    if (NeedsStartAddress(file, format)) {
      start = view.AskStartAddress();
      if (!start) return SaveOutcome::kCancelled;
    }
    content = FileContent(file, format, start);
  } else if (device.partlyRead) {
    if (!context.Connection().ConnectionCheck()) return SaveOutcome::kNoTarget;
    std::optional<SaveContent> read = ReadViewAgain(context, device, view);
    if (!read) {
      ui.LogMessage(SaveFailedLine(path), log_kind::kInfo, false);
      return SaveOutcome::kFailed;
    }
    content = std::move(*read);
  } else {
    content = ViewContent(device.bytes, device.base, device.size);
  }
  if (!WriteSaveContent(path, format, content, beforeReplace)) {
    ui.LogMessage(SaveFailedLine(path), log_kind::kInfo, false);
    return SaveOutcome::kFailed;
  }
  if (fromFileView) {
    // The saved file is the loaded one from now on.
    context.Settings().file = path.string();
    context.Files().Open({}, false, view);
  }
  ui.LogMessage(SavedLine(path), log_kind::kInfo, false);
  if (fromFileView) {
    context.Files().SetModified(false);
    view.ShowFileSaved();
  }
  return SaveOutcome::kSaved;
}
