#include "session/compare_command.h"

#include "session/app_context.h"
#include "session/compared_sources.h"

namespace {

void LogLines(UserInterface &ui, const std::vector<ComparisonLine> &lines) {
  for (const ComparisonLine &line : lines) ui.LogMessage(line.text, line.kind, line.box);
}

// Holds the target for a command and lets it go on every way out.
struct TargetHold {
  explicit TargetHold(CompareCommandView &v) : view(v) { view.HoldTarget(); }
  ~TargetHold() { view.ReleaseTarget(); }
  CompareCommandView &view;
};

}  // namespace

void CompareCommands::CompareDeviceWithFile(CompareCommandView &view) {
  UserInterface &ui = context_.Ui();
  if (!context_.Connection().ConnectionCheck()) return;
  const TargetHold hold(view);
  CFileMng &file = context_.LoadedFile();
  if (!file.IsLoaded() && !context_.Files().Open({}, false, view)) return;
  if (file.ImageSize() > kLargestComparedFile) {
    ui.LogMessage("File is too big for comparison.", log_kind::kWarning, false);
    return;
  }
  std::uint32_t start = file.IsBinary() ? 0 : file.Segments().front().start;
  if (file.IsBinary()) {
    const std::optional<std::uint32_t> asked = view.AskStartAddress();
    if (!asked) return;
    start = *asked;
  }
  const ComparedFile compared = ComparedOf(file, start);
  view.ShowComparedRange(start, compared.Size());

  ui.ShowWaitingPanel("Reading target memory...", false, 0);
  std::vector<std::uint8_t> device;
  if (!ReadComparedDevice(context_.DeviceMemoryReads(), compared, device)) {
    ui.HideWaitingPanel();
    ui.LogMessage("Comparison aborted!", log_kind::kError, false);
    return;
  }
  SessionFlags &flags = context_.Flags();
  flags.deviceMemoryInaccessible = false;
  flags.deviceMemoryNotRead = false;
  ui.UpdateWaitingPanel("The comparison is in progress...", 0);
  const ComparisonResult result = ::CompareDeviceWithFile(compared, device, view.DataWidth());
  view.ShowDeviceComparison(compared, std::move(device), "Comparison: Device Memory Vs [" + file.FileName() + "]",
                            result);
  ui.HideWaitingPanel();
  LogLines(ui, result.lines);
}

void CompareCommands::CompareTwoFiles(CompareCommandView &view) {
  UserInterface &ui = context_.Ui();
  // Live update works only in a memory view, which starts it again when shown.
  const TargetHold hold(view);
  CFileMng &file = context_.LoadedFile();
  if (!file.IsLoaded() && !context_.Files().Open({}, false, view)) return;
  if (file.ImageSize() > kLargestComparedFile) {
    ui.LogMessage("File is too big. Cannot proceed comparison", log_kind::kWarning, false);
    return;
  }
  const std::optional<std::filesystem::path> chosen = view.AskComparePath();
  if (!chosen) return;
  view.ReleaseSecondFile();
  second_ = std::make_unique<CFileMng>(ui);
  if (!second_->Open(*chosen)) return;
  if (second_->ImageSize() >= kTwoFileLimit) {
    ui.LogMessage("File is too big. Cannot proceed comparison", log_kind::kWarning, false);
    return;
  }
  ui.ShowWaitingPanel("Comparing in progress...", false, 0);
  const ComparisonResult result = ::CompareTwoFiles(ComparedOf(file), ComparedOf(*second_), view.DataWidth());
  view.ShowTwoFileComparison(*second_, "Comparing [" + file.FileName() + "] and [" + second_->FileName() + "]:",
                             result);
  ui.HideWaitingPanel();
  LogLines(ui, result.lines);
}
