#include "session/program_command.h"

#include <cstdio>

#include "common/status_code.h"
#include "common/text_case.h"
#include "session/app_context.h"
#include "target/device_identity.h"

namespace {

// The first (Program) or the last (Program and verify) selected loader at address 0 whose memory
// holds a start below 8 Mbytes takes the run.
void ClaimExternalLoader(AppContext &context, bool verify) {
  const CFileMng &file = context.LoadedFile();
  ProgramOptions &options = context.ProgramSettings();
  std::vector<std::uint32_t> starts;
  if (file.Segments().size() >= 2) {
    for (const _DataSegment &s : file.Segments()) {
      if (s.start < 0x800000) starts.push_back(s.start);
    }
  } else if (!EqualsNoCase(file.Extension(), ".bin") && file.BaseAddress() < 0x800000) {
    starts.push_back(file.BaseAddress());
  }
  const bool several = file.Segments().size() >= 2;
  bool claimed = false;
  for (const std::uint32_t start : starts) {
    for (const PRECHARGED_LOADER &entry : context.ExternalLoaders().Entries()) {
      if (entry.storage_info.start_address != 0) continue;
      if (several && claimed && !verify) {
        options.externalStart = 0;
        options.externalSize = entry.storage_info.device_size;
        continue;  // for Program the first claim stands
      }
      options.externalStart = 0;
      options.externalSize = entry.storage_info.device_size;
      if (start < entry.storage_info.device_size) {
        claimed = true;
        options.externalMode = true;
        options.externalLoader = entry.path;
        context.DeviceMemoryReads().SetRoute({true, entry.path, entry.storage_info.device_name});
      }
    }
  }
}

void FullFlashChecksum(AppContext &context) {
  UserInterface &ui = context.Ui();
  VortinDBG &target = context.Target();
  const std::uint32_t size = target.Device().flash_size;
  if (IsFlashSizeUnknown(size)) {
    ui.LogMessage("Unknown Flash size. Cannot calculate full flash memory checksum.", log_kind::kWarning, false);
    return;
  }
  LoaderEngine &loader = context.Loader();
  const std::filesystem::path flashLoader = target.LoaderFile();
  if (loader.PrepareLoader(0x08000000, true, flashLoader) != 0) return;
  ui.ShowWaitingPanel("Full Flash memory checksum calculation...", false, 0);
  std::uint32_t checksum = 0;
  const int rc = loader.RunCheckSum(0x08000000, size * 1024, &checksum, true, flashLoader);
  ui.HideWaitingPanel();
  if (rc != status::kOk) return;
  char line[96];
  std::snprintf(line, sizeof line, "Flash memory [0x%08X:0x%08X] Checksum: 0x%08X", 0x08000000u,
                0x08000000u + size * 1024, checksum);
  ui.LogMessage(line, log_kind::kNote, false);
}

}  // namespace

void RunProgramCommand(AppContext &context, bool verify, ProgramCommandView &view) {
  UserInterface &ui = context.Ui();
  if (context.Files().Modified()) {
    ui.LogMessage("File is modified.\nPlease save it before start programming.", log_kind::kPlain, true);
    return;
  }
  view.HoldTarget();
  struct Release {
    ProgramCommandView &view;
    ~Release() { view.ReleaseTarget(); }
  } release{view};
  if (!context.Connection().ConnectionCheck()) return;
  CFileMng &file = context.LoadedFile();
  if (!file.IsLoaded() && !context.Files().Open({}, false, view)) return;
  view.CancelPendingRead();
  ProgramOptions &options = context.ProgramSettings();
  options.verify = verify;
  options.externalMode = false;
  ClaimExternalLoader(context, verify);
  if (verify && options.runActive) return;
  if (!view.RunProgramDialog() && !options.started) return;

  if (!ui.IsQuiet() && file.IsLoaded()) {
    std::uint32_t size = file.ImageSize();
    if (!verify && file.Segments().size() >= 2) size = file.Segments().front().size;
    char sizeText[16];
    std::snprintf(sizeText, sizeof sizeText, "0x%04X", size);
    view.ShowProgrammedRange(options.startText, sizeText);
    if (verify) options.programAndVerifyMark = true;
  } else {
    context.Connection().ConnectionCheck();
  }
  if (options.fullChecksumOption) FullFlashChecksum(context);
  if (options.resetBox) {
    VortinDBG &target = context.Target();
    target.ResetTarget(target.Settings().reset_mode, target.Settings().access_port);
    target.Probe().RunCore(0, 0);
  }
}
