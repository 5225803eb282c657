#include "cli/cli_commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>

#include "cli/exit_codes.h"
#include <fstream>
#include <iterator>

#include "common/hex_text.h"
#include "common/status_code.h"
#include "optionbytes/ob_field_names.h"
#include "probe/clock_tables.h"
#include "session/app_context.h"
#include "session/connect_texts.h"
#include "session/file_save.h"
#include "session/program_command.h"
#include "session/program_dialog.h"
#include "target/error_messages.h"
#include "target/device_identity.h"
#include "target/revision_names.h"

namespace {

std::string Hex(std::uint32_t value, int digits = 8) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::optional<std::uint32_t> Address(const std::string &text) {
  const auto value = ParseHexValue(text);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The clock index of the fastest clock at or below khz.
int ClockIndexFor(std::span<const ProbeClock> clocks, int khz) {
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    if (std::atoi(clocks[i].settingText) <= khz) return static_cast<int>(i);
  }
  return static_cast<int>(clocks.size()) - 1;
}

// What the front end shows of the commands: nothing, there is no window; the range of a
// checksum comes from the command line.
class CliView : public FlashCommandView, public ProgramCommandView {
 public:
  CliView(AppContext &context, const CliOptions &options) : dialog_(context), options_(options) {}
  void HoldTarget() override {}
  void ReleaseTarget() override {}
  void RereadDeviceMemory() override {}
  void ShowDeviceMemoryAt(std::uint32_t) override {}
  bool DeviceMemoryViewShown() const override { return false; }
  bool ExternalMemoryViewExists() const override { return false; }
  void ShowExternalMemoryAt(std::uint32_t, std::uint32_t) override {}
  void SwitchToDeviceMemoryView() override {}
  std::pair<std::uint32_t, std::uint32_t> AddressAndSize() const override { return range; }
  std::optional<std::filesystem::path> AskOpenPath() override { return std::nullopt; }
  void ReleaseFileViews(bool) override {}
  void ShowOpenedFile() override {}
  void ShowOpenFailed() override {}
  void ShowFileClosed(bool) override {}
  void FileCaptionsChanged() override {}
  void CancelPendingRead() override {}
  // The dialog as a user who sets the options of the command line and presses Start.
  bool RunProgramDialog() override {
    ProgramDialogState state;
    if (!dialog_.Open(state)) return true;
    state.startText = startText;
    state.verifyWhile = options_.verifyWhile;
    state.skipErase = options_.skipErase;
    state.skipProtection = false;
    state.resetBox = options_.run;
    state.checksumBox = false;
    return dialog_.Start(state);
  }
  void ShowProgrammedRange(const std::string &, const std::string &) override {}

  std::pair<std::uint32_t, std::uint32_t> range{0, 0};
  std::string startText = "0x08000000";

 private:
  ProgramDialog dialog_;
  const CliOptions &options_;
};

class Runner {
 public:
  // Results for people on standard output; with --json the report stands there alone.
  template <typename... Args>
  void Print(const char *format, Args... args) {
    if (!r_.options.json) std::printf(format, args...);
  }

  Runner(const CliRequest &request, AppContext &context, TerminalUserInterface &ui, JsonReport &report)
      : r_(request), context_(context), ui_(ui), report_(report), view_(context, request.options) {}

  int Run();

 private:
  void ApplyOptions();
  int Connect();
  int Usage(const std::string &text) {
    ui_.LogMessage(text, log_kind::kError, false);
    return exit_code::kUsage;
  }
  // The failure code of a command that logged why.
  int Failure() const {
    for (const std::string &e : ui_.Errors()) {
      if (e.rfind("Programming error @", 0) == 0) return exit_code::kVerification;
    }
    // The refusals of a protected device, and the questions not answered OK.
    for (const char *refusal : {"Read out protection is activated", "Some flash pages are write protected!",
                                "Some flash pages are read protected!", "Could not disable Read"}) {
      if (ui_.Logged(refusal)) return exit_code::kProtection;
    }
    return ui_.Declined() ? exit_code::kProtection : exit_code::kOperation;
  }
  int List();
  int Info();
  int Read();
  int Write();
  int Program();
  int Verify();
  int Erase();
  int OptionBytes();
  int BlankCheck();
  int Checksum();
  int Core();

  const CliRequest &r_;
  AppContext &context_;
  TerminalUserInterface &ui_;
  JsonReport &report_;
  CliView view_;
};

void Runner::ApplyOptions() {
  const CliOptions &o = r_.options;
  ConnectionSettings &s = context_.Target().Settings();
  if (o.interface) s.interface = *o.interface;
  if (o.khz) {
    s.swd_clock_index = ClockIndexFor(SwdClocks(), *o.khz);
    s.jtag_clock_index = ClockIndexFor(JtagClocks(), *o.khz);
  }
  if (o.mode) {
    s.connect_under_reset = *o.mode == 1;
    s.hot_plug = *o.mode == 2;
  }
  if (o.resetMode) s.reset_mode = *o.resetMode;
  if (o.accessPort) s.access_port = static_cast<std::uint8_t>(*o.accessPort);
  if (!o.probe.empty()) {
    int index = 0;
    const bool number = o.probe.find_first_not_of("0123456789") == std::string::npos;
    if (number && (index = std::atoi(o.probe.c_str())) < 100) {
      s.probe_index = index;
    } else {
      context_.Connection().SetRememberedSerial(o.probe);
    }
  }
  if (!o.externalLoaders.empty()) {
    // The command line's loaders stand in a file of the run's own, not in a settings file.
    CIniFile loaders(context_.Paths().settingsFolder / "loaders.ini");
    loaders.WriteSection(std::string(external_loader::kSection), external_loader::SelectionLines(o.externalLoaders));
    context_.ExternalLoaders().RestoreExternalLoaders(loaders, ui_);
  }
}

int Runner::Connect() {
  ApplyOptions();
  if (context_.Connection().Connect()) return exit_code::kOk;
  return context_.Connection().ProbeSerials().empty() ? exit_code::kNoProbe : exit_code::kConnection;
}

int Runner::List() {
  DbgDev &probe = context_.Target().Probe();
  int count = 0;
  probe.EnumerateProbes(context_.Paths().settingsFolder, &count, 0);
  std::string json = "[";
  int listed = 0;
  for (int i = 0; i < count; ++i) {
    std::uint8_t record[vortin::kDeviceInfoSize] = {};
    if (probe.GetDeviceInfo(i, record, vortin::kDeviceInfoSize) != status::kOk) continue;
    const std::string serial = SerialFromDeviceInfo(record);
    // The firmware is the probe's to tell once it is open; one in use elsewhere cannot say.
    std::string firmware = "unknown (in use)";
    if (probe.OpenProbe(context_.Paths().settingsFolder, i) == status::kOk) {
      if (probe.ReadProbeVersion() == status::kOk) {
        firmware = FirmwareText(probe.Version(), false);
      }
      probe.CloseProbe();
    }
    Print("%d  %s  %s\n", i, serial.c_str(), firmware.c_str());
    json += std::string(listed++ ? "," : "") + "{\"index\":" + std::to_string(i) + ",\"serial\":" +
            JsonReport::Quoted(serial) + ",\"firmware\":" + JsonReport::Quoted(firmware) + "}";
  }
  report_.SetRaw("probes", json + "]");
  if (listed == 0) {
    ui_.LogMessage("No Vortin probe found.", log_kind::kError, false);
    return exit_code::kNoProbe;
  }
  return exit_code::kOk;
}

int Runner::Info() {
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  VortinDBG &target = context_.Target();
  const DeviceParameters &d = target.Device();
  const std::uint32_t level = context_.Options().ReadProtectionLevel();
  const char *revision = RevisionName(d.revision_id, d.device_id);
  const bool sizeKnown = !IsFlashSizeUnknown(d.flash_size);
  const std::string size = sizeKnown ? std::to_string(d.flash_size) + " Kbytes" : "unknown";
  Print("device      %s\ndevice id   %s\nrevision    %s\nflash size  %s\nread-out protection level %u\n",
        target.DeviceName().c_str(), Hex(d.device_id, 3).c_str(), revision, size.c_str(), level);
  report_.Set("device", target.DeviceName());
  report_.Set("device_id", Hex(d.device_id, 3));
  report_.Set("revision", std::string(revision));
  report_.Set("revision_id", Hex(d.revision_id, 4));
  if (sizeKnown) report_.Set("flash_kbytes", std::uint64_t{d.flash_size});
  report_.Set("read_protection_level", std::uint64_t{level});
  return exit_code::kOk;
}

int Runner::Read() {
  if (r_.operands.size() < 2 || r_.operands.size() > 3) return Usage("read needs ADDRESS SIZE [FILE]");
  const auto address = Address(r_.operands[0]);
  const auto size = Address(r_.operands[1]);
  if (!address || !size || *size == 0 || std::uint64_t{*address} + *size > 0x100000000ull) {
    return Usage("read: bad address or size");
  }
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  std::vector<std::uint8_t> bytes(*size);
  const DeviceReadResult read = context_.DeviceMemoryReads().Read(*address, *size, bytes.data(), false);
  if (read.status != status::kOk) {
    ui_.LogMessage(read.failingKnown ? FailedReadLine(read.failingAddress) : FailedReadLine(*address),
                   log_kind::kError, false);
    return exit_code::kOperation;
  }
  if (r_.operands.size() == 3) {
    const std::filesystem::path path = r_.operands[2];
    const SaveFormat format = SaveFormatOf(path);
    if (!WriteSaveContent(path, format, ViewContent(bytes, *address, *size))) {
      ui_.LogMessage(SaveFailedLine(path), log_kind::kError, false);
      return exit_code::kFile;
    }
    ui_.LogMessage(SavedLine(path), log_kind::kSuccess, false);
    report_.Set("file", path.string());
  } else {
    for (std::uint32_t o = 0; o < *size; o += 16) {
      std::string line = Hex(*address + o) + ":";
      std::string text;
      for (std::uint32_t i = o; i < std::min(*size, o + 16); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, " %02X", bytes[i]);
        line += b;
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
      }
      Print("%-58s %s\n", line.c_str(), text.c_str());
    }
  }
  report_.Set("address", Hex(*address));
  report_.Set("size", std::uint64_t{*size});
  return exit_code::kOk;
}

int Runner::Program() {
  if (r_.operands.empty() || r_.operands.size() > 2) return Usage("program needs FILE [ADDRESS]");
  std::string start = "0x08000000";
  if (r_.operands.size() == 2) {
    const auto address = Address(r_.operands[1]);
    if (!address) return Usage("program: bad address '" + r_.operands[1] + "'");
    start = Hex(*address);
  }
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  if (!context_.Files().Load(r_.operands[0], view_)) return exit_code::kFile;
  view_.startText = start;
  const std::size_t from = ui_.LineCount();
  const std::uint32_t bytes = context_.LoadedFile().ImageSize();
  ui_.SetWorkBytes(bytes);
  const auto began = std::chrono::steady_clock::now();
  RunProgramCommand(context_, r_.options.verify, view_);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  ui_.SetWorkBytes(0);
  report_.Set("file", r_.operands[0]);
  report_.Set("bytes", std::uint64_t{bytes});
  report_.Set("verified", r_.options.verify);
  report_.Set("time_ms", static_cast<std::uint64_t>(ms.count()));
  if (const std::string sum = ui_.After("Programmed memory Checksum: ", from); !sum.empty()) report_.Set("checksum", sum);
  // Success is what the run says it is: its time line, and with verification its OK.
  const bool programmed = ui_.Logged("Memory programmed in ", from) &&
                          (!r_.options.verify || ui_.Logged("Verification...OK", from));
  return programmed ? exit_code::kOk : Failure();
}

int Runner::Write() {
  if (r_.operands.size() < 2) return Usage("write needs ADDRESS FILE or ADDRESS VALUE...");
  const auto address = Address(r_.operands[0]);
  if (!address) return Usage("write: bad address '" + r_.operands[0] + "'");
  std::vector<std::uint8_t> bytes;
  std::error_code error;
  const bool fromFile = r_.operands.size() == 2 && std::filesystem::is_regular_file(r_.operands[1], error);
  std::size_t width = 1;
  std::vector<std::uint32_t> values;
  if (fromFile) {
    std::ifstream in(r_.operands[1], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      ui_.LogMessage("Can not read " + r_.operands[1], log_kind::kError, false);
      return exit_code::kFile;
    }
    if (bytes.empty()) return Usage("write: the file is empty");
  } else {
    for (std::size_t i = 1; i < r_.operands.size(); ++i) {
      std::string digits = r_.operands[i];
      if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
      const auto value = ParseHexValue(r_.operands[i]);
      if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
          !value) {
        return Usage("write: bad value '" + r_.operands[i] + "'");
      }
      width = std::max<std::size_t>(width, digits.size() <= 2 ? 1 : digits.size() <= 4 ? 2 : 4);
      values.push_back(static_cast<std::uint32_t>(*value));
    }
  }
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  FlashWriter &writer = context_.Writer();
  bool written = false;
  if (fromFile) {
    if (std::uint64_t{*address} + bytes.size() > 0x100000000ull) return Usage("write: the file runs past 0xFFFFFFFF");
    written = writer.WriteTargetRange(*address, bytes.data(), static_cast<std::uint32_t>(bytes.size()), false, {});
  } else {
    std::vector<PROG_STRUCT> list;
    for (std::size_t i = 0; i < values.size(); ++i) {
      list.push_back({static_cast<std::uint32_t>(*address + i * width), values[i]});
    }
    written = writer.WriteValueList(list, static_cast<int>(width), false, {});
  }
  report_.Set("address", Hex(*address));
  if (!written) return exit_code::kOperation;
  ui_.LogMessage("Memory written.", log_kind::kSuccess, false);
  return exit_code::kOk;
}

int Runner::Verify() {
  if (r_.operands.empty() || r_.operands.size() > 2) return Usage("verify needs FILE [ADDRESS]");
  std::uint32_t start = 0x08000000;
  if (r_.operands.size() == 2) {
    const auto address = Address(r_.operands[1]);
    if (!address) return Usage("verify: bad address '" + r_.operands[1] + "'");
    start = *address;
  }
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  if (!context_.Files().Load(r_.operands[0], view_)) return exit_code::kFile;
  const CFileMng &file = context_.LoadedFile();
  std::vector<_DataSegment> segments;
  if (file.IsBinary()) {
    segments.push_back({start, file.ImageSize(), file.Image()});
  } else {
    segments = file.Segments();
  }
  report_.Set("file", r_.operands[0]);
  for (const _DataSegment &s : segments) {
    if (s.size == 0) continue;
    std::vector<std::uint8_t> bytes(s.size);
    const DeviceReadResult read = context_.DeviceMemoryReads().Read(s.start, s.size, bytes.data(), true);
    if (read.status != status::kOk) {
      ui_.LogMessage(FailedReadLine(read.failingKnown ? read.failingAddress : s.start), log_kind::kError, false);
      return exit_code::kOperation;
    }
    for (std::uint32_t i = 0; i < s.size; ++i) {
      if (bytes[i] != s.data[i]) {
        char line[48];
        std::snprintf(line, sizeof line, "Programming error @: 0x%08X", s.start + i);
        ui_.LogMessage(line, log_kind::kError, false);
        report_.Set("first_difference", Hex(s.start + i));
        return exit_code::kVerification;
      }
    }
  }
  ui_.LogMessage("Verification...OK", log_kind::kSuccess, false);
  return exit_code::kOk;
}

int Runner::OptionBytes() {
  const auto &ops = r_.operands;
  const bool show = ops.size() == 1 && ops[0] == "show";
  if (!show && (ops.size() < 2 || ops[0] != "set")) return Usage("ob needs show, or set FIELD=VALUE...");
  // The fields to set, checked before the target is touched.
  std::vector<std::pair<std::string, std::uint64_t>> changes;
  for (std::size_t i = 1; i < ops.size(); ++i) {
    const std::size_t eq = ops[i].find('=');
    const std::string name = ops[i].substr(0, eq);
    bool known = false;
    OB_STRUCT probe{};
    VisitNamedFields(probe, [&](const char *field, auto &) { known |= name == field; });
    const auto value = eq == std::string::npos ? std::nullopt : ParseHexValue(ops[i].substr(eq + 1));
    if (!known || !value) return Usage("ob set: bad field '" + ops[i] + "' (FIELD=VALUE, the value in hexadecimal)");
    changes.emplace_back(name, *value);
  }
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  ::OptionBytes &engine = context_.Options();
  OB_STRUCT record{};
  engine.ReadOptionBytes(record);
  if (show) {
    std::string json = "{";
    bool first = true;
    VisitNamedFields(record, [&](const char *name, const auto &field) {
      const auto value = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<std::decay_t<decltype(field)>>>(field));
      Print("%-22s 0x%llX\n", name, static_cast<unsigned long long>(value));
      json += std::string(first ? "" : ",") + JsonReport::Quoted(name) + ":" + std::to_string(value);
      first = false;
    });
    report_.SetRaw("option_bytes", json + "}");
    return exit_code::kOk;
  }
  for (const auto &[name, value] : changes) {
    VisitNamedFields(record, [&](const char *field, auto &member) {
      if (name == field) member = static_cast<std::decay_t<decltype(member)>>(value);
    });
  }
  engine.ClearCancelled();
  const int result = engine.ApplyOptionBytes(record, true);
  if (engine.Cancelled() || ui_.Declined()) return exit_code::kProtection;
  if (result != 1) {
    ui_.LogMessage("Option bytes could not be programmed.", log_kind::kError, false);
    return result == 170 ? exit_code::kProtection : exit_code::kOperation;
  }
  // The fields asked for read back as set.
  OB_STRUCT back{};
  engine.ReadOptionBytes(back);
  for (const auto &[name, value] : changes) {
    bool same = true;
    VisitNamedFields(back, [&](const char *field, const auto &member) {
      if (name == field) same = member == static_cast<std::decay_t<decltype(member)>>(value);
    });
    if (!same) {
      ui_.LogMessage("Option byte field " + name + " reads back otherwise than set.", log_kind::kError, false);
      return exit_code::kVerification;
    }
  }
  ui_.LogMessage("Option bytes updated successfully.", log_kind::kSuccess, false);
  return exit_code::kOk;
}

bool SectorNumbersFor(const std::vector<SectorEraseRow> &rows, const std::vector<std::uint32_t> &numbers,
                      std::vector<bool> &ticked, std::string &missing) {
  ticked.assign(rows.size(), false);
  for (const std::uint32_t n : numbers) {
    bool found = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].kind == EraseRowKind::kSector && rows[i].number == n) ticked[i] = found = true;
    }
    if (!found) {
      missing = std::to_string(n);
      return false;
    }
  }
  return true;
}

int Runner::Erase() {
  const auto &ops = r_.operands;
  FlashCommands &flash = context_.Flash();
  if (ops.size() == 1 && ops[0] == "chip") {
    if (const int rc = Connect(); rc != exit_code::kOk) return rc;
    return flash.EraseChip(view_) ? exit_code::kOk : Failure();
  }
  if (ops.size() == 2 && ops[0] == "bank" && (ops[1] == "1" || ops[1] == "2")) {
    if (const int rc = Connect(); rc != exit_code::kOk) return rc;
    return flash.EraseBank(ops[1] == "1" ? 1 : 2, view_) ? exit_code::kOk : Failure();
  }
  if (ops.size() == 2 && ops[0] == "sectors") {
    std::vector<std::uint32_t> numbers;
    if (!ParseSectorList(ops[1], numbers)) return Usage("erase sectors: bad list '" + ops[1] + "'");
    if (const int rc = Connect(); rc != exit_code::kOk) return rc;
    const std::vector<SectorEraseRow> rows = flash.SectorEraseRows({});
    std::vector<bool> ticked;
    std::string missing;
    if (!SectorNumbersFor(rows, numbers, ticked, missing)) return Usage("erase sectors: the device has no sector " + missing);
    const std::size_t before = ui_.Errors().size();
    if (!flash.ApplySectorErase({}, rows, ticked, view_) || ui_.Errors().size() != before) return Failure();
    return exit_code::kOk;
  }
  return Usage("erase needs chip, bank 1|2 or sectors LIST");
}

int Runner::BlankCheck() {
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  const bool blank = context_.Flash().BlankCheck(view_);
  report_.Set("blank", blank);
  return blank ? exit_code::kOk : exit_code::kVerification;
}

int Runner::Checksum() {
  if (r_.operands.size() != 2) return Usage("checksum needs ADDRESS SIZE");
  const auto address = Address(r_.operands[0]);
  const auto size = Address(r_.operands[1]);
  if (!address || !size) return Usage("checksum: bad address or size");
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  view_.range = {*address, *size};
  std::uint32_t checksum = 0;
  if (!context_.Flash().MemoryChecksum(view_, &checksum)) return exit_code::kOperation;
  Print("%s\n", Hex(checksum).c_str());
  report_.Set("checksum", Hex(checksum));
  return exit_code::kOk;
}

int Runner::Core() {
  if (const int rc = Connect(); rc != exit_code::kOk) return rc;
  VortinDBG &target = context_.Target();
  const std::uint8_t ap = target.Settings().access_port;
  int rc = status::kOk;
  if (r_.command == CliCommand::kReset) {
    rc = target.ResetTarget(target.Settings().reset_mode, ap);
    if (rc == status::kOk) rc = target.Probe().RunCore(0, ap);
  } else if (r_.command == CliCommand::kHalt) {
    rc = target.Probe().HaltCore(1, ap);
  } else {
    rc = target.Probe().RunCore(0, ap);
  }
  if (rc != status::kOk) {
    ReportError(ui_, rc, 0);
    return exit_code::kOperation;
  }
  return exit_code::kOk;
}

int Runner::Run() {
  switch (r_.command) {
    case CliCommand::kList: return List();
    case CliCommand::kInfo: return Info();
    case CliCommand::kRead: return Read();
    case CliCommand::kWrite: return Write();
    case CliCommand::kProgram: return Program();
    case CliCommand::kVerify: return Verify();
    case CliCommand::kOptionBytes: return OptionBytes();
    case CliCommand::kErase: return Erase();
    case CliCommand::kBlankCheck: return BlankCheck();
    case CliCommand::kChecksum: return Checksum();
    case CliCommand::kReset:
    case CliCommand::kHalt:
    case CliCommand::kRun: return Core();
    case CliCommand::kHelp:
    case CliCommand::kVersion: break;
  }
  return exit_code::kUsage;
}

}  // namespace

bool ParseSectorList(const std::string &text, std::vector<std::uint32_t> &numbers) {
  numbers.clear();
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    const std::size_t dash = item.find('-');
    auto number = [](const std::string &t, std::uint32_t &n) {
      if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return false;
      n = static_cast<std::uint32_t>(std::stoul(t));
      return true;
    };
    std::uint32_t first = 0, last = 0;
    if (dash == std::string::npos) {
      if (!number(item, first)) return false;
      last = first;
    } else if (!number(item.substr(0, dash), first) || !number(item.substr(dash + 1), last) || last < first ||
               last - first > 65535) {
      return false;
    }
    for (std::uint32_t n = first; n <= last; ++n) numbers.push_back(n);
    at = comma + 1;
  }
  return !numbers.empty();
}

int RunCliCommand(const CliRequest &request, AppContext &context, TerminalUserInterface &ui, JsonReport &report) {
  return Runner(request, context, ui, report).Run();
}
