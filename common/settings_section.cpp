#include "common/settings_section.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <system_error>

#include "common/ini_file.h"
#include "common/text_case.h"

namespace {

constexpr const char *kSection = "Settings";
constexpr int kHistoryKeysRead = 8;

// The clock texts the file stores, by clock index.
constexpr const char *kSwdClockTexts[] = {"4000K", "1800K", "950K", "480K", "240K", "125K",
                                          "100K",  "50K",   "25K",  "15K",  "5K"};
// An entry's position is the clock index kept in SettingsSection, so reordering the table would
// change which clock an index stands for.
constexpr const char *kJtagClockTexts[] = {"9000K", "4500K", "2250K", "1125K", "562K", "281K", "140K"};

template <std::size_t N>
std::optional<int> ClockIndex(const char *const (&texts)[N], const std::string &text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualsNoCase(texts[i], text)) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Null for an index outside the table; saving then leaves the clock key as the file has it.
template <std::size_t N>
const char *ClockText(const char *const (&texts)[N], int index) {
  return (index >= 0 && static_cast<std::size_t>(index) < N) ? texts[index] : nullptr;
}

// Numbers start at 1: the entry at index 0 is stored as "address1", while plain "address" is the
// separate address field.
std::string HistoryKey(std::size_t number) {
  char key[32];
  std::snprintf(key, sizeof key, "address%zu", number);
  return key;
}

}  // namespace

void LoadSettingsSection(const CIniFile &ini, SettingsSection &s) {
  // One snapshot serves all the reads, so the values come from a single state of the file.
  const IniDocument doc = ini.Read();

  s.file = doc.GetString(kSection, "File", "");

  // Oldest first, each in front of the ones before, so that address1 ends on top.
  s.address_history.clear();
  // With address1=A and address3=C the list becomes {C}, then {A, C}: empty or missing numbers
  // leave no gap.
  for (int i = kHistoryKeysRead; i >= 1; --i) {
    std::string entry = doc.GetString(kSection, HistoryKey(static_cast<std::size_t>(i)), "");
    if (!entry.empty()) s.address_history.insert(s.address_history.begin(), std::move(entry));
  }

  s.address = doc.GetString(kSection, "address", "0x08000000");
  s.size = doc.GetString(kSection, "size", "0x1000");
  // Text without leading digits reads as 0, which the check below turns into 4, as it does 3 or 8.
  s.data_width = doc.GetInt(kSection, "data_width", 4);
  // Other widths would break the grid's geometry.
  if (s.data_width != 1 && s.data_width != 2 && s.data_width != 4) s.data_width = 4;

  // Values are compared with exact case, unlike key names: "cur" falls through to kNormal.
  const std::string mode = doc.GetString(kSection, "Connection_Mode", "");
  s.connection_mode = mode == "CUR"       ? SettingsSection::kConnectUnderReset
                      : mode == "HotPlug" ? SettingsSection::kHotPlug
                                          : SettingsSection::kNormal;
  const std::string reset = doc.GetString(kSection, "Reset_Mode", "");
  s.reset_mode = reset == "CoreReset" ? SettingsSection::kCoreReset
                 : reset == "SWReset" ? SettingsSection::kSoftwareReset
                                      : SettingsSection::kHardwareReset;
  // Connecting under reset needs the reset line.
  if (s.connection_mode == SettingsSection::kConnectUnderReset) s.reset_mode = SettingsSection::kHardwareReset;
  s.debug_in_sleep_mode = doc.GetInt(kSection, "DebugInSleepMode", 1);
  s.trace_log = doc.GetInt(kSection, "trace.log", 1) != 0;

  // A missing key means SWD, but a text other than exactly "SWD" selects JTAG.
  s.interface = doc.GetString(kSection, "connection", "SWD") == "SWD" ? SettingsSection::kSwd
                                                                      : SettingsSection::kJtag;
  if (s.interface == SettingsSection::kSwd) {
    // A missing key reads as the table's first text and gives index 0; an unknown text leaves
    // swd_clock_index alone. The JTAG index is not touched on this branch.
    if (auto index = ClockIndex(kSwdClockTexts, doc.GetString(kSection, "SwclkFrequency", "4000K")))
      s.swd_clock_index = *index;
  } else {
    if (auto index = ClockIndex(kJtagClockTexts, doc.GetString(kSection, "JTAGFrequency", "9000K")))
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
  // Update saves what the callback changed even when it returns false, so one value that cannot be
  // stored does not hold back the others.
  return ini.Update([&](IniDocument &doc) {
    // Every key is tried even when one cannot be stored (a path with a line break).
    bool ok = doc.WriteString(kSection, "File", s.file);
    // &= evaluates its right side whatever ok holds; && would skip the writes after the first
    // failure.
    ok &= doc.WriteString(kSection, "address", s.address);
    // Keys past the list's end are left as they are.
    for (std::size_t i = 0; i < s.address_history.size(); ++i) {
      ok &= doc.WriteString(kSection, HistoryKey(i + 1), s.address_history[i]);
    }
    ok &= doc.WriteString(kSection, "address", s.address);
    ok &= doc.WriteString(kSection, "size", s.size);
    ok &= doc.WriteInt(kSection, "data_width", s.data_width);
    const bool swd = s.interface == SettingsSection::kSwd;
    ok &= doc.WriteString(kSection, "connection", swd ? "SWD" : "JTAG");
    // Only the clock of the interface in use; the other keeps what the file had.
    if (const char *clock = swd ? ClockText(kSwdClockTexts, s.swd_clock_index)
                                : ClockText(kJtagClockTexts, s.jtag_clock_index)) {
      ok &= doc.WriteString(kSection, swd ? "SwclkFrequency" : "JTAGFrequency", clock);
    }
    ok &= doc.WriteString(kSection, "Connection_Mode",
                          s.connection_mode == SettingsSection::kConnectUnderReset ? "CUR"
                          : s.connection_mode == SettingsSection::kHotPlug         ? "HotPlug"
                                                                                   : "Normal");
    ok &= doc.WriteInt(kSection, "DebugInSleepMode", s.debug_in_sleep_mode);
    ok &= doc.WriteString(kSection, "Reset_Mode",
                          s.reset_mode == SettingsSection::kCoreReset       ? "CoreReset"
                          : s.reset_mode == SettingsSection::kSoftwareReset ? "SWReset"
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
    // Written as 1 or 0, though loading takes any non-zero number as on.
    ok &= doc.WriteInt(kSection, "trace.log", s.trace_log ? 1 : 0);
    return ok;
  });
}

std::filesystem::path SettingsFolder() {
  const char *home = std::getenv("HOME");
  std::filesystem::path base;
  if (home && *home) {
    base = home;
  } else {
    // No home folder (a stripped-down service environment): the settings go under the current
    // directory rather than under the file system's root.
    std::error_code error;
    // This overload reports failure through error instead of throwing, which lets "." stand in.
    base = std::filesystem::current_path(error);
    if (error) base = ".";
  }
  return base / "Quarvex" / "Dravil";
}

std::filesystem::path SettingsFilePath() { return SettingsFolder() / "Settings.ini"; }

bool CreateSettingsFolder() {
  const std::filesystem::path folder = SettingsFolder();
  std::error_code error;
  // Only the two levels of our own; a missing home folder is not ours to make.
  for (const std::filesystem::path &level : {folder.parent_path(), folder}) {
    // create_directory makes one level and accepts a folder that is already there, so the parent
    // comes first in the list and repeated calls succeed. With the home folder itself missing, the
    // first call fails.
    std::filesystem::create_directory(level, error);
    if (error) return false;
  }
  return std::filesystem::is_directory(folder, error);
}
