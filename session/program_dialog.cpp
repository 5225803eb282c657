#include "session/program_dialog.h"

#include <algorithm>
#include <cstdio>

#include "common/hex_text.h"
#include "common/status_code.h"
#include "common/text_case.h"
#include "flash/address_classes.h"
#include "flash/protection_checks.h"
#include "session/app_context.h"

namespace {

std::string AddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", address);
  return text;
}

std::uint32_t ParsedAddress(const std::string &text) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ParseHexValue(text).value_or(0), UINT32_MAX));
}

bool IsBinary(const CFileMng &file) { return EqualsNoCase(file.Extension(), ".bin"); }

}  // namespace

void ProgramDialog::ShowFile(ProgramDialogState &state, bool browsed) {
  const CFileMng &file = context_.LoadedFile();
  ProgramOptions &options = context_.ProgramSettings();
  if (!IsBinary(file)) {
    if (!file.Segments().empty()) options.startText = AddressText(file.Segments().front().start);
    state.startEditable = false;
  } else {
    state.startEditable = true;
    if (browsed || !options.externalMode) options.startText = AddressText(context_.Target().Device().flash_base);
  }
  state.startText = options.startText;
  state.title = "Download [ " + file.FileName() + " ]";
  state.path = file.Path().string();
}

bool ProgramDialog::Open(ProgramDialogState &state) {
  const CFileMng &file = context_.LoadedFile();
  if (!file.IsLoaded() || file.ImageSize() == 0) {
    context_.Ui().LogMessage("No Binary File loaded.", log_kind::kWarning, true);
    return false;
  }
  ProgramOptions &options = context_.ProgramSettings();
  state = ProgramDialogState{};
  ShowFile(state, false);
  state.status = "Click \"Start\" to program target.";
  VortinDBG &target = context_.Target();
  const DeviceParameters &device = target.Device();
  double volts = 0;
  if (target.Probe().ReadTargetVoltage(&volts) != status::kOk && ProgramsByVoltage(device.device_id)) {
    state.voltageNote = true;
    state.status.clear();
  }
  options.resetBox = options.resetOption;
  options.started = false;
  state.resetBox = options.resetBox;
  state.checksumBox = options.fullChecksumBox;
  state.skipErase = options.skipEraseBox;
  state.skipProtection = options.skipProtectionBox;
  const std::uint32_t start = ParsedAddress(options.startText);
  state.checksumBoxEnabled = IsFlashAddress(start, device) || IsOtpAddress(start, device) ||
                             IsSystemArea(start, device.device_id) || IsFlashAlias(start, device) ||
                             IsRamAddress(start, device);
  state.radiosEnabled = options.verify;
  state.verifyWhile = options.verifyWhileProgramming;
  return true;
}

void ProgramDialog::Browse(ProgramDialogState &state, FileCommandView &files) {
  if (context_.Files().Open({}, true, files)) ShowFile(state, true);
}

void ProgramDialog::TakeValues(const ProgramDialogState &state) {
  ProgramOptions &options = context_.ProgramSettings();
  options.startText = state.startText;
  options.verifyWhileProgramming = state.verifyWhile;
  options.resetBox = state.resetBox;
  options.fullChecksumBox = state.checksumBox;
  options.skipEraseBox = state.skipErase;
  options.skipProtectionBox = state.skipProtection;
}

void ProgramDialog::TakeRunBoxes(const ProgramDialogState &state) {
  ProgramOptions &options = context_.ProgramSettings();
  options.resetBox = options.resetOption = state.resetBox;
  options.fullChecksumBox = options.fullChecksumOption = state.checksumBox;
}

bool ProgramDialog::Start(ProgramDialogState &state, const std::function<void()> &beforeRun) {
  if (!context_.Connection().ConnectionCheck()) return false;
  ProgramOptions &options = context_.ProgramSettings();
  if (options.externalMode) {
    const std::uint64_t start = ParsedAddress(state.startText);
    const std::uint64_t first = options.externalStart;
    const std::uint64_t end = first + options.externalSize;  // one past the memory
    if (start < first || start >= end) {
      context_.Ui().LogMessage(IsBinary(context_.LoadedFile())
                                   ? "Start address is out of external memory range!\nPlease change it."
                                   : "File out of external memory range!\nPlease select another file.",
                               log_kind::kError, true);
      return false;
    }
  }
  if (beforeRun) beforeRun();
  TakeValues(state);
  options.skipErase = state.skipErase;
  options.skipProtection = state.skipProtection;
  options.runActive = true;
  StartProgramming(state);
  options.runActive = false;
  return true;
}

bool ProgramDialog::StartProgramming(ProgramDialogState &state) {
  TakeValues(state);
  ProgramOptions &options = context_.ProgramSettings();
  context_.Loader().State().cancel = false;
  state.voltageNote = false;
  const std::uint32_t start = ParsedAddress(state.startText);
  state.startText = options.startText = AddressText(start);
  options.started = true;
  // As the first status line of the run would; a front end takes them again at each later one.
  TakeRunBoxes(state);
  ProgramRequest request;
  request.verify = options.verify;
  request.showBoxes = !context_.Ui().IsQuiet();
  request.externalMode = options.externalMode;
  request.externalLoader = options.externalLoader;
  request.dialogProgress = true;
  request.verifyWhileProgramming = options.verifyWhileProgramming;
  request.skipErase = options.skipErase;
  request.skipProtection = options.skipProtection;
  request.binaryStart = start;
  return context_.Programmer().ProgramFile(context_.LoadedFile(), request);
}

void ProgramDialog::Cancel(const ProgramDialogState &state) {
  context_.Loader().State().cancel = true;
  TakeValues(state);
  context_.ProgramSettings().resetOption = state.resetBox;
}
