/*
 * Turns configuration text into a SimConfig, collecting problems as it goes instead of stopping at
 * the first. SplitSections cuts the text into sections of key and value entries, ParseSimConfig
 * hands each section to the key functions of its kind, and checks between sections follow once
 * every section has been read. The key functions return only a message, and ParseSimConfig adds
 * the section and line. The configuration is handed out even when parsing fails, so that
 * ReportSimConfigError can still find the trace path in it.
 */
#include "sim/control/sim_config.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/text_case.h"
#include "sim/board/device_model.h"
#include "sim/board/hw_xmem.h"
#include "sim/control/sim_log.h"
#include "sim/control/value_text.h"
#include "sim/probe/probe_firmware.h"

namespace sim {

namespace {

// Problems past this number are counted but not stored: 23 problems give 20 messages and a closing
// "3 more problems not shown".
constexpr std::size_t kMaxErrors = 20;
constexpr double kMaxVolts = 5.5;
// One hour, itself still accepted. The message in ApplySimulatorKey spells the number out, so the
// two have to change together.
constexpr double kMaxOperationMs = 3'600'000;

// Where a device can keep its ID word; auto takes the device model's.
constexpr std::uint32_t kIdLocations[] = {0xE0042000, 0x5C001000, 0xE00E1000, 0x40004000, 0xE0044000, 0x40015800};
constexpr const char *kPresets[] = {"blank", "demo"};

// Presets that are the demo application under a protection: the option values they start with.
struct ProtectedPreset {
  const char *name;
  // The key in BoardOptions::startOptions, which is the configuration's key without its "option."
  // prefix.
  const char *option;
  std::uint32_t value;
};
constexpr ProtectedPreset kProtectedPresets[] = {{"rdp1", "rdp", 1}, {"rdp2", "rdp", 2}, {"wrp", "wrp", 0x3}};
// The one device for which CheckBoardConfig accepts dual_core=1.
constexpr std::uint16_t kDualCoreDevice = 0x450;

// One key=value line, its comment already stripped from the value. The value keeps its case,
// because names and paths are taken from it.
struct Entry {
  std::string key;  // lower case
  std::string value;
  int line = 0;
};

// Sections are split off before their names are judged, so unknown and repeated ones are still in
// the list; ParseSimConfig refuses them.
struct Section {
  std::string name;  // as written
  int line = 0;
  std::vector<Entry> entries;
};

// Gathers messages in the order found, one per line, each led by the source name and, where known,
// the line.
class Problems {
 public:
  explicit Problems(std::string source) : source_(std::move(source)) {}
  void Add(int line, const std::string &message) {
    ++count_;
    // The count goes up before this test, so that Text can tell how many messages were dropped.
    if (count_ > kMaxErrors) return;
    if (!text_.empty()) text_ += '\n';
    text_ += line > 0 ? source_ + ":" + std::to_string(line) + ": " + message : source_ + ": " + message;
  }
  bool Any() const { return count_ > 0; }
  std::string Text() const {
    if (count_ <= kMaxErrors) return text_;
    return text_ + "\n" + source_ + ": " + std::to_string(count_ - kMaxErrors) + " more problems not shown";
  }

 private:
  std::string source_;
  std::string text_;
  std::size_t count_ = 0;
};

// Splits the text into sections; problems of form are reported, the rest is kept.
std::vector<Section> SplitSections(std::string_view text, Problems &problems) {
  std::vector<Section> sections;
  // A UTF-8 byte order mark would otherwise be part of the first line, and a header there would
  // not start with '['.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line feed ends at the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (line.find('\0') != std::string_view::npos) {
      problems.Add(lineNumber, "not text (a NUL byte)");
      continue;
    }
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) {
        problems.Add(lineNumber, "section header without ']'");
        continue;
      }
      // The rest is stripped of a comment first, so a comment may follow the header but nothing
      // else may.
      if (!StripConfigComment(line.substr(close + 1)).empty()) {
        problems.Add(lineNumber, "text after the section header");
        continue;
      }
      sections.push_back({std::string(Trim(line.substr(1, close - 1))), lineNumber, {}});
      continue;
    }
    // The first '=' divides the line, so a value may hold more of them: a=b=c is key a with value
    // b=c.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problems.Add(lineNumber, "expected [Section] or key=value, found '" + std::string(line) + "'");
      continue;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) {
      problems.Add(lineNumber, "key=value without a key");
      continue;
    }
    if (sections.empty()) {
      problems.Add(lineNumber, "key '" + std::string(key) + "' outside a section");
      continue;
    }
    // Keys are lowered here once; the functions that apply them compare with == and rely on it.
    sections.back().entries.push_back({LowerCase(key), std::string(StripConfigComment(line.substr(equals + 1))), lineNumber});
  }
  return sections;
}

enum class SectionKind { kSimulator, kProbe, kBoard, kFault, kProduction, kUnknown };

// Simulator and Production must match as whole names. The others need at least one character after
// the prefix and must pass IsName, so [Probe] alone is unknown while [probe1] is a probe. The part
// after the prefix is not required to be a number.
SectionKind KindOf(const std::string &name) {
  if (EqualsNoCase(name, "simulator")) return SectionKind::kSimulator;
  if (EqualsNoCase(name, "production")) return SectionKind::kProduction;
  const std::pair<const char *, SectionKind> numbered[] = {
      {"probe", SectionKind::kProbe}, {"board", SectionKind::kBoard}, {"fault", SectionKind::kFault}};
  for (const auto &[prefix, kind] : numbered)
    if (StartsWithNoCase(name, prefix) && name.size() > std::strlen(prefix) && IsName(name)) return kind;
  return SectionKind::kUnknown;
}

// Factory-word keys name an address, which may be written in several ways.
std::string CanonicalKey(const std::string &key) {
  // sysword.16 and sysword.0x10 both become the same key, so the duplicate check sees them as one.
  // A key whose address does not parse is returned unchanged and is refused later by
  // ApplyBoardKey. The 8 is the length of "sysword.".
  std::uint64_t address = 0;
  if (key.starts_with("sysword.") && ParseUnsigned(std::string_view(key).substr(8), 0xFFFFFFFFu, address))
    return "sysword." + LowerCase(Hex(address, 8));
  return key;
}

// Shared by all refused values, not just numbers: the caller describes in expected what would have
// been accepted.
std::string BadNumber(const std::string &key, std::string_view value, const char *expected) {
  return "bad value '" + std::string(value) + "' for " + key + " (expected " + expected + ")";
}

// The limit is inclusive. Callers choose it to fit the field they fill, which is what keeps their
// narrowing casts from losing bits.
bool NumberKey(const std::string &key, std::string_view value, std::uint64_t max, std::uint64_t &out,
               std::string &error) {
  if (ParseUnsigned(value, max, out)) return true;
  error = BadNumber(key, value, ("a number from 0 to " + std::to_string(max) + ", decimal or 0x-hex").c_str());
  return false;
}

bool SwitchKey(const std::string &key, std::string_view value, bool &out, std::string &error) {
  if (ParseSwitch(value, out)) return true;
  error = BadNumber(key, value, "0 or 1");
  return false;
}

// external=: the memories a board carries, by name; empty or "none" for no controller.
bool ExternalKey(std::string_view value, std::uint32_t &out, std::string &error) {
  // Cleared first, so an empty value or "none" means no memory. After an unknown name the bits of
  // the names before it stay set, so the result counts only when true is returned.
  out = 0;
  value = Trim(value);
  if (value.empty() || EqualsNoCase(value, "none")) return true;
  while (true) {
    const std::size_t comma = value.find(',');
    const std::string_view name = Trim(value.substr(0, comma));
    const XmemMemorySpec *spec = FindXmemMemory(name);
    if (!spec) {
      error = "unknown external memory '" + std::string(name) + "' (known: NOR, SNOR, SDRAM, SFLASH, EEPROM, none)";
      return false;
    }
    // Each memory owns the bit of its device number, so naming one twice changes nothing and the
    // order of names does not matter.
    out |= 1u << spec->device;
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

bool ApplySimulatorKey(SimulatorSettings &s, const std::string &key, std::string_view value,
                       const std::filesystem::path &base, std::string &error) {
  std::uint64_t number = 0;
  if (key == "strict") return SwitchKey(key, value, s.strict, error);
  if (key == "timing") {
    if (ParseTimingKind(value, s.timing.kind)) return true;
    error = BadNumber(key, value, "fast or realistic");
    return false;
  }
  if (key == "state_dir") return ConfigPathValue(value, base, s.stateDir, error);
  if (key == "trace") return ConfigPathValue(value, base, s.trace, error);
  if (key == "control_socket") return ControlSocketValue(value, base, s.controlSocket, s.controlFolder, error);
  if (key == "seed") {
    if (!NumberKey(key, value, 0xFFFFFFFFu, number, error)) return false;
    s.seed = static_cast<std::uint32_t>(number);
    return true;
  }
  // "timing." and "_ms" take 10 characters, so a longer key is sure to have a name between them:
  // timing.erase_ms has 15, and the substring of 5 from position 7 is "erase".
  if (key.starts_with("timing.") && key.ends_with("_ms") && key.size() > 10) {
    const std::string name = key.substr(7, key.size() - 10);
    if (!FindTimedOperation(name)) {
      std::string known;
      // The list comes from the table of operations itself, so the message stays right when an
      // operation is added.
      for (const TimedOperation &op : TimedOperations()) known += (known.empty() ? "" : ", ") + std::string(op.name);
      error = "unknown timed operation '" + name + "' (known: " + known + ")";
      return false;
    }
    double ms = 0;
    if (!ParseDecimal(value, ms) || ms > kMaxOperationMs) {
      error = BadNumber(key, value, "milliseconds, 0 to 3600000");
      return false;
    }
    s.timing.overridesMs[name] = ms;
    return true;
  }
  error = "unknown key '" + key + "'";
  return false;
}

// Accepts ASCII from the blank to the tilde. Bytes of 0x80 and up fail whether char is signed or
// not, and an empty serial passes.
bool PrintableSerial(std::string_view serial) {
  return std::all_of(serial.begin(), serial.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

// Builds 24 characters from the letters and digits of the name: Probe1 gives VSIM, 14 zeros and
// PROBE1. Other characters are dropped, so names that differ only in those get the same serial,
// which the uniqueness check in ParseSimConfig then reports.
std::string DefaultSerial(const std::string &probeName) {
  std::string tail;
  for (char c : probeName)
    if (std::isalnum(static_cast<unsigned char>(c)))
      tail += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Keeps the end of a long name, where its number usually stands. It also keeps 20 - tail.size()
  // below from wrapping around, as the sizes are unsigned.
  if (tail.size() > 20) tail = tail.substr(tail.size() - 20);
  return "VSIM" + std::string(20 - tail.size(), '0') + tail;
}

// Applies one key, already in lower case, to the probe. Whether the serial is unique and the board
// exists depends on other sections, so ParseSimConfig checks that afterwards.
bool ApplyProbeKey(ProbeOptions &probe, const std::string &key, std::string_view value, std::string &error) {
  std::uint64_t number = 0;
  if (key == "serial") {
    if (value.size() > kMaxSerialLength) {
      error = "serial '" + std::string(value) + "' is longer than 36 characters";
      return false;
    }
    if (!PrintableSerial(value)) {
      error = "serial '" + std::string(value) + "' holds characters that are not printable";
      return false;
    }
    probe.serial = std::string(value);
    return true;
  }
  if (key == "product_id" || key == "vendor_id") {
    if (!NumberKey(key, value, 0xFFFF, number, error)) return false;
    (key == "product_id" ? probe.productId : probe.vendorId) = static_cast<std::uint16_t>(number);
    return true;
  }
  if (key == "firmware") {
    // Parsed into a local first, so a bad text leaves the probe's three version numbers as they
    // were.
    ProbeFirmware firmware;
    if (ParseFirmwareText(value, firmware)) {
      probe.V = firmware.V;
      probe.J = firmware.J;
      probe.S = firmware.S;
      return true;
    }
    error = BadNumber(key, value, "V<1-15>J<0-63>S<0-63>, such as V2J40S7");
    return false;
  }
  if (key == "power_up_mode") {
    if (!NumberKey(key, value, 0xFF, number, error)) return false;
    probe.powerUpMode = static_cast<std::uint16_t>(number);
    return true;
  }
  if (key == "plugged") return SwitchKey(key, value, probe.plugged, error);
  if (key == "busy") return SwitchKey(key, value, probe.busy, error);
  if (key == "board") {
    // An empty value is allowed and leaves the probe without a board. Only the form of the name is
    // checked here, because the board's section may come later in the text.
    if (!value.empty() && !IsName(value)) {
      error = "bad board name '" + std::string(value) + "'";
      return false;
    }
    probe.board = std::string(value);
    return true;
  }
  error = "unknown key '" + key + "'";
  return false;
}

// Checks what one key can show by itself. Rules that join several keys, such as dual_core with
// device, are left to CheckBoardConfig, since keys come in any order.
bool ApplyBoardKey(BoardConfig &board, const std::string &key, std::string_view value, std::string &error) {
  BoardOptions &o = board.options;
  std::uint64_t number = 0;
  if (key == "device") {
    if (!NumberKey(key, value, 0xFFF, number, error)) return false;
    if (!FindDeviceModel(static_cast<std::uint16_t>(number))) {
      error = "device " + Hex(number, 3) + " has no model in the simulator";
      return false;
    }
    o.device = static_cast<std::uint16_t>(number);
    return true;
  }
  if (key == "revision") {
    if (EqualsNoCase(value, "auto")) {
      // -1 cannot clash with a written revision, which lies between 0 and 0xFFFF.
      o.revision = -1;
      return true;
    }
    if (!NumberKey(key, value, 0xFFFF, number, error)) return false;
    o.revision = static_cast<std::int32_t>(number);
    return true;
  }
  if (key == "id_location") {
    if (EqualsNoCase(value, "auto")) {
      // 0 stands for auto and is not in kIdLocations, so writing 0 as a number is refused.
      o.idLocation = 0;
      return true;
    }
    if (ParseUnsigned(value, 0xFFFFFFFFu, number) &&
        std::find(std::begin(kIdLocations), std::end(kIdLocations), number) != std::end(kIdLocations)) {
      o.idLocation = static_cast<std::uint32_t>(number);
      return true;
    }
    std::string known = "auto";
    for (std::uint32_t location : kIdLocations) known += ", " + Hex(location, 8);
    error = BadNumber(key, value, known.c_str());
    return false;
  }
  if (key == "core") {
    if (EqualsNoCase(value, "auto")) {
      o.core.clear();
      return true;
    }
    std::string upper(value);
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The parsed type serves only to test the name. The upper-case text is what the options keep,
    // so m0+ and M0+ are stored alike.
    CoreType type{};
    if (!ParseCoreType(upper, type)) {
      error = BadNumber(key, value, "auto, M0, M0+, M3, M4 or M7");
      return false;
    }
    o.core = upper;
    return true;
  }
  if (key == "dual_core") return SwitchKey(key, value, o.dualCore, error);
  if (key == "flash_kb") {
    // The device's flash-size register holds kilobytes in 16 bits; 0 takes the model's size.
    if (!NumberKey(key, value, 0xFFFF, number, error)) return false;
    o.flashKb = static_cast<std::uint32_t>(number);
    return true;
  }
  if (key == "voltage") {
    double volts = 0;
    if (!ParseDecimal(value, volts) || volts > kMaxVolts) {
      error = BadNumber(key, value, "volts from 0 to 5.5, such as 3.30");
      return false;
    }
    o.voltage = volts;
    return true;
  }
  if (key == "core_clock_hz") {
    if (!NumberKey(key, value, 1'000'000'000, number, error)) return false;
    // NumberKey accepts ranges from 0, so a zero clock needs a refusal of its own.
    if (number == 0) {
      error = BadNumber(key, value, "a clock of 1 Hz or more");
      return false;
    }
    o.coreClockHz = static_cast<std::uint32_t>(number);
    return true;
  }
  if (key == "max_swd_khz" || key == "max_jtag_khz") {
    if (!NumberKey(key, value, 1'000'000, number, error)) return false;
    (key == "max_swd_khz" ? o.maxSwdKhz : o.maxJtagKhz) = static_cast<std::uint32_t>(number);
    return true;
  }
  if (key == "jtag") return SwitchKey(key, value, o.jtag, error);
  if (key == "preset") {
    for (const char *preset : kPresets) {
      if (EqualsNoCase(value, preset)) {
        o.preset = preset;
        return true;
      }
    }
    // An option key of the board's own wins over its preset, whichever comes first.
    for (const ProtectedPreset &preset : kProtectedPresets) {
      if (EqualsNoCase(value, preset.name)) {
        o.preset = "demo";
        // try_emplace leaves an entry that is already there, while the option keys below assign
        // over it. With option.rdp=0 and preset=rdp1 the level is therefore 0 in either order.
        o.startOptions.try_emplace(preset.option, preset.value);
        return true;
      }
    }
    error = "unknown preset '" + std::string(value) + "' (known: blank, demo, rdp1, rdp2, wrp)";
    return false;
  }
  if (key == "firmware_cmd") {
    if (!NumberKey(key, value, 0xFFFFFFFFu, number, error)) return false;
    o.firmwareCommand = static_cast<std::uint32_t>(number);
    return true;
  }
  if (key == "external_reset") return SwitchKey(key, value, o.externalReset, error);
  if (key.starts_with("sysword.")) {
    std::uint64_t address = 0;
    // The map is keyed by the parsed address, not by its spelling. Alignment and the width of the
    // word depend on the device, which may not be known yet, so CheckBoardConfig tests them.
    if (!ParseUnsigned(std::string_view(key).substr(8), 0xFFFFFFFFu, address)) {
      error = "bad address in '" + key + "' (expected sysword.0xADDRESS)";
      return false;
    }
    if (!NumberKey(key, value, 0xFFFFFFFFu, number, error)) return false;
    o.factoryWords[static_cast<std::uint32_t>(address)] = static_cast<std::uint32_t>(number);
    return true;
  }
  // "option.raw." has 11 characters, so the length test asks for a name after it.
  if (key == "option.rdp" || key == "option.wrp" || (key.starts_with("option.raw.") && key.size() > 11)) {
    if (!NumberKey(key, value, 0xFFFFFFFFu, number, error)) return false;
    if (key == "option.rdp" && number > 2) {
      error = BadNumber(key, value, "a level from 0 to 2");
      return false;
    }
    // Dropping the 7 characters of "option." leaves rdp, wrp or raw.NAME; the first two are the
    // names that kProtectedPresets uses.
    o.startOptions[key.substr(7)] = static_cast<std::uint32_t>(number);
    return true;
  }
  if (key == "external") return ExternalKey(value, o.externalMemories, error);
  error = "unknown key '" + key + "'";
  return false;
}

// Checks the board once all its keys are applied. On failure badKey names the key to blame, in the
// form CanonicalKey gives, so that the caller can find its line. It is also written while the
// factory words are walked, so it means nothing when true is returned.
bool CheckBoardConfig(const BoardConfig &board, std::string &badKey, std::string &error) {
  const BoardOptions &o = board.options;
  const DeviceModel *model = FindDeviceModel(o.device);
  if (!model) {
    badKey = "device";
    error = "device " + Hex(o.device, 3) + " has no model in the simulator";
    return false;
  }
  if (o.dualCore && o.device != kDualCoreDevice) {
    badKey = "dual_core";
    error = "dual_core=1 applies only to device " + Hex(kDualCoreDevice, 3) + ", not to " + Hex(o.device, 3);
    return false;
  }
  for (const auto &[address, value] : o.factoryWords) {
    // An override replaces a factory word of the device (its flash-size register among them), or
    // adds a 32-bit one.
    unsigned size = 4;
    // A word is taken as 4 bytes unless the model says otherwise; an entry in the model's factory
    // words has the last say, after the flash-size register.
    if (model->flashSizeAddress != 0 && address == model->flashSizeAddress) size = model->flashSizeWidth;
    for (const FactoryWord &w : model->factoryWords)
      if (w.address == address) size = w.size;
    badKey = "sysword." + LowerCase(Hex(address, 8));
    // A 2-byte word may stand at an address ending in 2 but not in 1 or 3.
    if (address % size) {
      error = "the factory word at " + Hex(address, 8) + " is not aligned to its " + std::to_string(size) + " bytes";
      return false;
    }
    // With 2 bytes, 0x10000 >> 16 leaves 1 and is refused, while 0xFFFF leaves 0 and fits.
    // Four-byte words are skipped because any 32-bit value fits them and shifting by the full 32
    // bits would be undefined.
    if (size < 4 && value >> (8 * size)) {
      error = "the factory word at " + Hex(address, 8) + " has " + std::to_string(size) + " bytes; " + Hex(value) +
              " does not fit";
      return false;
    }
  }
  return true;
}

// The pointer leads into config.probes and lasts only until that vector changes; null means no
// probe has this name.
const ProbeOptions *FindProbe(const SimConfig &config, std::string_view name) {
  for (const ProbeOptions &probe : config.probes)
    if (EqualsNoCase(probe.name, name)) return &probe;
  return nullptr;
}

// Like FindProbe, it returns a pointer into the configuration's own vector, or null.
const BoardConfig *FindBoard(const SimConfig &config, std::string_view name) {
  for (const BoardConfig &board : config.boards)
    if (EqualsNoCase(board.options.name, name)) return &board;
  return nullptr;
}

bool ParseSimConfig(std::string_view text, const std::string &sourceName, const std::filesystem::path &baseFolder,
                    SimConfig &out, std::string &error) {
  Problems problems(sourceName);
  SimConfig config;
  config.source = sourceName;
  // Tested before any splitting, so an oversized file costs no parsing; the result then holds only
  // its source name.
  if (text.size() > kMaxSimConfigBytes) {
    problems.Add(0, "larger than 1 MB; not a configuration");
    out = std::move(config);
    error = problems.Text();
    return false;
  }
  const std::vector<Section> sections = SplitSections(text, problems);

  // Lines of what the cross checks below refer to.
  std::map<std::string, int> probeBoardLine;  // probe name (lower) -> line of its board key
  std::map<std::string, int> probeSerialLine;
  std::map<std::string, int> productionLine;
  std::vector<std::string> seen;  // section names, lower case

  for (const Section &section : sections) {
    const SectionKind kind = KindOf(section.name);
    if (kind == SectionKind::kUnknown) {
      problems.Add(section.line, "unknown section [" + section.name +
                                     "] (expected [Simulator], [ProbeN], [BoardN], [FaultN] or [Production])");
      continue;
    }
    const std::string lowerName = LowerCase(section.name);
    // The first section of a name counts. A repeat is skipped whole, so its keys are neither
    // applied nor checked. Names are compared in lower case: [Probe1] and [PROBE1] are the same
    // section.
    if (std::find(seen.begin(), seen.end(), lowerName) != seen.end()) {
      problems.Add(section.line, "section [" + section.name + "] appears twice");
      continue;
    }
    seen.push_back(lowerName);

    std::map<std::string, int> keyLines;
    std::vector<const Entry *> entries;
    for (const Entry &entry : section.entries) {
      // emplace keeps the first entry, so its line can be named in the message and its value is
      // the one applied.
      const auto [it, fresh] = keyLines.emplace(CanonicalKey(entry.key), entry.line);
      if (!fresh) {
        problems.Add(entry.line, "key '" + entry.key + "' appears twice in [" + section.name + "] (first on line " +
                                     std::to_string(it->second) + ")");
        continue;
      }
      entries.push_back(&entry);
    }
    auto report = [&](const Entry &entry, const std::string &message) {
      problems.Add(entry.line, message + " in [" + section.name + "]");
    };
    std::string message;

    switch (kind) {
      case SectionKind::kSimulator:
        for (const Entry *e : entries)
          if (!ApplySimulatorKey(config.simulator, e->key, e->value, baseFolder, message)) report(*e, message);
        break;
      case SectionKind::kProbe: {
        ProbeOptions probe;
        probe.name = section.name;
        probe.board.clear();  // wired only where the section says so
        // Set before the keys are applied, so that a serial key replaces it.
        probe.serial = DefaultSerial(section.name);
        for (const Entry *e : entries) {
          if (!ApplyProbeKey(probe, e->key, e->value, message)) report(*e, message);
          if (e->key == "board") probeBoardLine[lowerName] = e->line;
          if (e->key == "serial") probeSerialLine[lowerName] = e->line;
        }
        // Kept even when one of its keys was bad, so that a [Production] section naming this probe
        // does not draw a second message saying it does not exist.
        config.probes.push_back(std::move(probe));
        break;
      }
      case SectionKind::kBoard: {
        BoardConfig board;
        board.options.name = section.name;
        bool keysOk = true;
        for (const Entry *e : entries) {
          if (!ApplyBoardKey(board, e->key, e->value, message)) {
            report(*e, message);
            keysOk = false;
          }
        }
        std::string badKey;
        // Skipped after a bad key: the option would still hold its default, and a check against
        // that could report a problem the text does not have.
        if (keysOk && !CheckBoardConfig(board, badKey, message)) {
          const auto line = keyLines.find(badKey);
          // The key to blame may not be written in the section, for example when the default
          // device is in use; the header's line is given then.
          problems.Add(line != keyLines.end() ? line->second : section.line, message + " in [" + section.name + "]");
        }
        config.boards.push_back(std::move(board));
        break;
      }
      case SectionKind::kFault: {
        // The keys may come in any order, so the rule is checked as a whole only after the last
        // one.
        FaultRule rule;
        bool ok = true;
        const Entry *actionEntry = nullptr;
        for (const Entry *e : entries) {
          bool keyOk = true;
          if (e->key == "match") {
            keyOk = ParseFaultMatch(e->value, rule.match, message);
          } else if (e->key == "action") {
            keyOk = ParseFaultAction(e->value, rule, message);
            actionEntry = e;
          } else if (e->key == "count") {
            keyOk = ParseFaultCount(e->value, rule.count, message);
          } else {
            keyOk = false;
            message = "unknown key '" + e->key + "'";
          }
          if (!keyOk) report(*e, message);
          ok = ok && keyOk;
        }
        if (!actionEntry) {
          // Kept quiet if another key already failed, so that a broken section is reported for
          // what is wrong in it first.
          if (ok) problems.Add(section.line, "[" + section.name + "] has no action");
          break;
        }
        if (ok && !CheckFaultRule(rule, message)) {
          report(*actionEntry, message);
          ok = false;
        }
        // Unlike probes and boards, a faulty rule is dropped, since nothing in the other sections
        // refers to it by name.
        if (ok) config.faults.push_back(std::move(rule));
        break;
      }
      case SectionKind::kProduction:
        config.hasProduction = true;
        for (const Entry *e : entries) {
          if (e->key != "probe" && e->key != "boards" && e->key != "insert_after_s" && e->key != "remove_when") {
            report(*e, "unknown key '" + e->key + "'");
            continue;
          }
          // Values stay text here. The probe and board names are looked up further down, when all
          // sections have been read.
          config.production[e->key] = e->value;
          productionLine[e->key] = e->line;
        }
        break;
      case SectionKind::kUnknown: break;
    }
  }

  // Across sections: serials are unique, every wiring names a board that exists, a board has one probe.
  std::map<std::string, std::string> serialOwner;
  std::map<std::string, std::string> boardOwner;
  for (const ProbeOptions &probe : config.probes) {
    // Serials are compared exactly, with case. The first probe in the text keeps the serial and a
    // later one is blamed.
    const auto [it, fresh] = serialOwner.emplace(probe.serial, probe.name);
    // A probe whose serial is the default has no line recorded; the map lookup then yields 0 and
    // the message goes out without a line number.
    if (!fresh)
      problems.Add(probeSerialLine[LowerCase(probe.name)],
                   "serial " + probe.serial + " is already the serial of [" + it->second + "] in [" + probe.name + "]");
    if (probe.board.empty()) continue;
    const int line = probeBoardLine[LowerCase(probe.name)];
    if (!FindBoard(config, probe.board)) {
      problems.Add(line, "board '" + probe.board + "' does not exist in [" + probe.name + "]");
      continue;
    }
    // Lower case makes Board1 and board1 one board. Only boards that exist get this far, so a
    // misspelled name is reported once.
    const auto [owner, first] = boardOwner.emplace(LowerCase(probe.board), probe.name);
    if (!first) problems.Add(line, probe.board + " is already wired to " + owner->second + " in [" + probe.name + "]");
  }
  if (config.hasProduction) {
    const auto probe = config.production.find("probe");
    if (probe != config.production.end() && !FindProbe(config, probe->second))
      problems.Add(productionLine["probe"], "probe '" + probe->second + "' does not exist in [Production]");
    const auto boards = config.production.find("boards");
    if (boards != config.production.end()) {
      std::string_view list = boards->second;
      // "Board1, Board2" is taken apart at the comma and each name trimmed. A comma at the very
      // end leaves an empty list and ends the loop, but two commas in a row give an empty name,
      // which is reported as a missing board.
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = Trim(list.substr(0, comma));
        if (!FindBoard(config, name))
          problems.Add(productionLine["boards"], "board '" + std::string(name) + "' does not exist in [Production]");
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
    }
  }

  // Board memories are kept per board in the state folder.
  if (!config.simulator.stateDir.empty())
    for (BoardConfig &board : config.boards) board.options.stateFolder = config.simulator.stateDir / board.options.name;

  // Moved out before the problems are looked at, so the caller has the understood part on failure
  // too. From here on config must not be read.
  out = std::move(config);
  if (problems.Any()) {
    error = problems.Text();
    return false;
  }
  return true;
}

// When no text is found, the result is reset and keeps just the source name, so nothing from an
// earlier load remains in it.
bool LoadSimConfig(const std::filesystem::path &libraryFolder, SimConfig &result, std::string &error) {
  SimConfigText found;
  if (!FindSimConfigText(libraryFolder, found, error)) {
    result = SimConfig();
    result.source = found.source;
    return false;
  }
  return ParseSimConfig(found.text, found.source, found.base, result, error);
}

// Takes the partly filled configuration from a failed load. If no log is open and the trace key
// was understood, the log is opened there first, so that the error lands where the user asked for
// it. A failure to open is itself logged, and the original error still follows.
void ReportSimConfigError(const SimConfig &partial, const std::string &error) {
  SimLog &log = SimLog::Global();
  if (!log.IsOpen() && !partial.simulator.trace.empty()) {
    std::string openError;
    if (!log.Open(partial.simulator.trace, openError)) log.Error(openError);
  }
  log.Error(error);
}

}  // namespace sim
