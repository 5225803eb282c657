// The Open file and Close file commands over the loaded firmware file and the remembered path.
// A front end runs them and shows their outcome through a FileCommandView; the window's menu item,
// toolbar button, file tab and dropped files all come here.
#pragma once

#include <filesystem>
#include <optional>

#include "common/user_interface.h"
#include "files/file_mng.h"
#include "session/settings_section.h"

// What a front end shows of the file commands.
class FileCommandView {
 public:
  virtual ~FileCommandView() = default;
  // The open dialog; nothing when the user cancels.
  virtual std::optional<std::filesystem::path> AskOpenPath() = 0;
  // Every view of the loaded file's bytes lets go of them before they change or go; closing: the
  // file goes for good.
  virtual void ReleaseFileViews(bool closing) = 0;
  // A file was opened: show it in the Binary File view.
  virtual void ShowOpenedFile() = 0;
  // An open failed after the old file was let go.
  virtual void ShowOpenFailed() = 0;
  // The file was closed, or a remembered path forgotten: the Binary File tab loses its name.
  virtual void ShowFileClosed(bool fileWasLoaded) = 0;
  // The captions that name the loaded file follow it.
  virtual void FileCaptionsChanged() = 0;
};

class FileCommands {
 public:
  FileCommands(CFileMng &file, SettingsSection &settings, UserInterface &ui) : file_(file), settings_(settings), ui_(ui) {}

  // Open file: a given (dropped) path, else the remembered file at the first open unless forced
  // to ask, else the dialog. True when a file was loaded.
  bool Open(const std::filesystem::path &given, bool forceDialog, FileCommandView &view);
  // Loads one path, replacing the loaded file; on success the path is remembered.
  bool Load(const std::filesystem::path &path, FileCommandView &view);
  // Close file: the loaded file goes, or else the remembered path; with neither, a warning.
  void Close(bool logged, FileCommandView &view);

  // No file has been opened yet this run: the remembered one opens without asking.
  bool FirstOpenPending() const { return firstOpenPending_; }
  // The loaded file's bytes were edited since it was opened or saved.
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  CFileMng &file_;
  SettingsSection &settings_;
  UserInterface &ui_;
  bool firstOpenPending_ = true;
  bool modified_ = false;
};
