#include "session/file_commands.h"

#include "session/file_texts.h"

bool FileCommands::Open(const std::filesystem::path &given, bool forceDialog, FileCommandView &view) {
  std::string &remembered = settings_.file;
  const OpenPlan plan = PlanOpen(!given.empty(), firstOpenPending_, forceDialog, !remembered.empty());
  std::filesystem::path path = given;
  if (plan.source == OpenSource::kRemembered) path = remembered;
  if (plan.source == OpenSource::kDialog) {
    const std::optional<std::filesystem::path> chosen = view.AskOpenPath();
    if (!chosen) return false;
    path = *chosen;
  }
  ui_.ShowWaitingPanel(plan.progressText, true, 2);
  const bool opened = Load(path, view);
  ui_.HideWaitingPanel();
  if (opened) return true;
  if (plan.source == OpenSource::kGiven) {
    Close(false, view);  // what was shown goes; the file that failed says why itself
    remembered.clear();
  }
  if (plan.forgetOnFailure) remembered.clear();
  return false;
}

bool FileCommands::Load(const std::filesystem::path &path, FileCommandView &view) {
  // Opening releases the old bytes, whether or not the new file loads.
  view.ReleaseFileViews(false);
  if (!file_.Open(path)) {
    view.ShowOpenFailed();
    view.FileCaptionsChanged();
    return false;
  }
  firstOpenPending_ = false;
  modified_ = false;
  settings_.file = path.string();
  view.FileCaptionsChanged();
  view.ShowOpenedFile();
  for (const std::string &line : OpenedFileLines(file_)) ui_.LogMessage(line, log_kind::kInfo, false);
  return true;
}

void FileCommands::Close(bool logged, FileCommandView &view) {
  std::string &remembered = settings_.file;
  if (file_.IsLoaded()) {
    view.ReleaseFileViews(true);
    file_.Close();
    modified_ = false;
    view.FileCaptionsChanged();
    view.ShowFileClosed(true);
  } else if (!remembered.empty()) {
    remembered.clear();
    view.ShowFileClosed(false);
  } else {
    ui_.ShowMessageBox("No Binary File loaded!", "Dravil", BoxIcon::kWarning, QuietRule::kSuppress);
    return;
  }
  if (logged) ui_.LogMessage("Binary File closed.", log_kind::kPlain, false);
}
