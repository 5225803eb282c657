// Save file: the loaded file or the Device Memory view's bytes written to a file the user names,
// with the replace question, the start address a raw binary file needs as records, the whole range
// read again when only its first rows were, and the lines of the outcome.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/record_writer.h"
#include "session/file_commands.h"

class AppContext;

// What a front end shows and asks of a save; the file-command part shows the saved file opened.
class SaveCommandView : public virtual FileCommandView {
 public:
  // The save dialog; nothing when the user cancels.
  virtual std::optional<std::filesystem::path> AskSavePath() = 0;
  // The start address of a raw binary file saved as records; nothing when cancelled.
  virtual std::optional<std::uint32_t> AskStartAddress() = 0;
  // The target is held for the re-read, and let go after it (the front end's workers stand back).
  virtual void HoldTarget() = 0;
  virtual void ReleaseTarget() = 0;
  // The loaded file was saved and opened again.
  virtual void ShowFileSaved() = 0;
};

// The Device Memory view's bytes as shown; partlyRead: only its first rows were read.
struct DeviceViewBytes {
  const std::vector<std::uint8_t> &bytes;
  std::uint32_t base = 0;
  std::uint32_t size = 0;
  bool partlyRead = false;
};

enum class SaveOutcome { kCancelled, kSaved, kFailed, kNoTarget };

// fromFileView: the Binary File view is shown, and the loaded file is saved; otherwise the device
// view's bytes. beforeReplace runs before a written file replaces the old one.
SaveOutcome RunSaveCommand(AppContext &context, bool fromFileView, const DeviceViewBytes &device, SaveCommandView &view,
                           const FileReplaceHook &beforeReplace = {});
