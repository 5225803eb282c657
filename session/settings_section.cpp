#include "session/settings_section.h"

#include <cstdio>
#include <optional>
#include <span>

#include "common/ini_file.h"
#include "common/text_case.h"
#include "probe/clock_tables.h"
#include "target/connection_settings.h"

namespace {

constexpr const char *kSection = "Settings";
constexpr int kHistoryKeysRead = 8;

// The clock of a text the file stores; nothing for a text no clock has.
std::optional<int> ClockIndex(std::span<const ProbeClock> clocks, const std::string &text) {
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    if (EqualsNoCase(clocks[i].settingText, text)) return static_cast<int>(i);
  }
  return std::nullopt;
}

const char *ClockText(std::span<const ProbeClock> clocks, int index) {
  return (index >= 0 && static_cast<std::size_t>(index) < clocks.size()) ? clocks[index].settingText : nullptr;
}

std::string HistoryKey(std::size_t number) {
  char key[32];
  std::snprintf(key, sizeof key, "address%zu", number);
  return key;
}

}  // namespace

void LoadSettingsSection(const CIniFile &ini, SettingsSection &s) {
  const IniDocument doc = ini.Read();

  s.file = doc.GetString(kSection, "File", "");

  // Oldest first, each in front of the ones before, so that address1 ends on top.
  s.address_history.clear();
  for (int i = kHistoryKeysRead; i >= 1; --i) {
    std::string entry = doc.GetString(kSection, HistoryKey(static_cast<std::size_t>(i)), "");
    if (!entry.empty()) s.address_history.insert(s.address_history.begin(), std::move(entry));
  }

  s.address = doc.GetString(kSection, "address", "0x08000000");
  s.size = doc.GetString(kSection, "size", "0x1000");
  s.data_width = doc.GetInt(kSection, "data_width", 4);
  // Other widths would break the grid's geometry.
  if (s.data_width != 1 && s.data_width != 2 && s.data_width != 4) s.data_width = 4;

  const std::string mode = doc.GetString(kSection, "Connection_Mode", "");
  s.connection_mode = mode == "CUR"       ? SettingsSection::kConnectUnderReset
                      : mode == "HotPlug" ? SettingsSection::kHotPlug
                                          : SettingsSection::kNormal;
  const std::string reset = doc.GetString(kSection, "Reset_Mode", "");
  s.reset_mode = reset == "CoreReset" ? kCoreReset
                 : reset == "SWReset" ? kSoftwareReset
                                      : kHardwareReset;
  // Connecting under reset needs the reset line.
  if (s.connection_mode == SettingsSection::kConnectUnderReset) s.reset_mode = kHardwareReset;
  s.debug_in_sleep_mode = doc.GetInt(kSection, "DebugInSleepMode", 1);
  s.trace_log = doc.GetInt(kSection, "trace.log", 1) != 0;

  s.interface = doc.GetString(kSection, "connection", "SWD") == "SWD" ? kSwd : kJtag;
  if (s.interface == kSwd) {
    if (auto index = ClockIndex(SwdClocks(), doc.GetString(kSection, "SwclkFrequency", "4000K")))
      s.swd_clock_index = *index;
  } else {
    if (auto index = ClockIndex(JtagClocks(), doc.GetString(kSection, "JTAGFrequency", "9000K")))
      s.jtag_clock_index = *index;
  }

  const std::string parallelism = doc.GetString(kSection, "Parallelism", "32_Bits");
  s.parallelism = parallelism == "8_Bits"    ? SettingsSection::k8Bits
                  : parallelism == "16_Bits" ? SettingsSection::k16Bits
                                             : SettingsSection::k32Bits;
  s.run_after_program = doc.GetInt(kSection, "RunAfterProge", 1);
  s.flash_checksum = doc.GetInt(kSection, "FlashChecksum", 0);
  s.skip_erase = doc.GetInt(kSection, "SkipErase", 0);
  s.skip_flash_protection = doc.GetInt(kSection, "SkipFlashProtection", 0);
}

bool SaveSettingsSection(CIniFile &ini, const SettingsSection &s) {
  return ini.Update([&](IniDocument &doc) {
    // Every key is tried even when one cannot be stored (a path with a line break).
    bool ok = doc.WriteString(kSection, "File", s.file);
    ok &= doc.WriteString(kSection, "address", s.address);
    // Keys past the list's end are left as they are.
    for (std::size_t i = 0; i < s.address_history.size(); ++i) {
      ok &= doc.WriteString(kSection, HistoryKey(i + 1), s.address_history[i]);
    }
    ok &= doc.WriteString(kSection, "address", s.address);
    ok &= doc.WriteString(kSection, "size", s.size);
    ok &= doc.WriteInt(kSection, "data_width", s.data_width);
    const bool swd = s.interface == kSwd;
    ok &= doc.WriteString(kSection, "connection", swd ? "SWD" : "JTAG");
    // Only the clock of the interface in use; the other keeps what the file had.
    if (const char *clock = swd ? ClockText(SwdClocks(), s.swd_clock_index)
                                : ClockText(JtagClocks(), s.jtag_clock_index)) {
      ok &= doc.WriteString(kSection, swd ? "SwclkFrequency" : "JTAGFrequency", clock);
    }
    ok &= doc.WriteString(kSection, "Connection_Mode",
                          s.connection_mode == SettingsSection::kConnectUnderReset ? "CUR"
                          : s.connection_mode == SettingsSection::kHotPlug         ? "HotPlug"
                                                                                   : "Normal");
    ok &= doc.WriteInt(kSection, "DebugInSleepMode", s.debug_in_sleep_mode);
    ok &= doc.WriteString(kSection, "Reset_Mode",
                          s.reset_mode == kCoreReset       ? "CoreReset"
                          : s.reset_mode == kSoftwareReset ? "SWReset"
                                                                            : "HWReset");
    ok &= doc.WriteString(kSection, "Parallelism",
                          s.parallelism == SettingsSection::k8Bits    ? "8_Bits"
                          : s.parallelism == SettingsSection::k16Bits ? "16_Bits"
                                                                      : "32_Bits");
    ok &= doc.WriteInt(kSection, "AP_ID", s.access_port);
    ok &= doc.WriteInt(kSection, "RunAfterProge", s.run_after_program);
    ok &= doc.WriteInt(kSection, "FlashChecksum", s.flash_checksum);
    ok &= doc.WriteInt(kSection, "SkipErase", s.skip_erase);
    ok &= doc.WriteInt(kSection, "SkipFlashProtection", s.skip_flash_protection);
    ok &= doc.WriteInt(kSection, "trace.log", s.trace_log ? 1 : 0);
    return ok;
  });
}

void ApplyToConnection(const SettingsSection &s, ConnectionSettings &c) {
  c.interface = s.interface;
  c.swd_clock_index = s.swd_clock_index;
  c.jtag_clock_index = s.jtag_clock_index;
  c.connect_under_reset = s.connection_mode == SettingsSection::kConnectUnderReset;
  c.hot_plug = s.connection_mode == SettingsSection::kHotPlug;
  c.reset_mode = s.reset_mode;
  c.debug_in_low_power = s.debug_in_sleep_mode;
  c.voltage_range = s.parallelism;
  c.access_port = 0;
}

void StoreConnection(const ConnectionSettings &c, SettingsSection &s) {
  s.interface = c.interface;
  s.swd_clock_index = c.swd_clock_index;
  s.jtag_clock_index = c.jtag_clock_index;
  s.connection_mode = c.connect_under_reset ? SettingsSection::kConnectUnderReset
                      : c.hot_plug          ? SettingsSection::kHotPlug
                                            : SettingsSection::kNormal;
  s.reset_mode = c.reset_mode;
  s.debug_in_sleep_mode = c.debug_in_low_power;
  s.parallelism = c.voltage_range;
  s.access_port = c.access_port;
}
