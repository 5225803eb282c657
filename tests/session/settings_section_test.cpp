/*
 * Checks how a settings record travels to and from the [Settings] section of an INI file, and how
 * its connection fields travel to and from ConnectionSettings. The file tests share one path in a
 * temporary folder: they write text or save a record there, load it over a starting record and
 * compare. That starting record matters, because a load leaves some fields as they were. A save
 * merges into the file it finds, so a test that needs a fresh file removes the old one first. The
 * last test uses no file and takes plain records through ApplyToConnection and StoreConnection.
 */
#include "session/settings_section.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/ini_file.h"
#include "target/connection_settings.h"
#include "tests/support/temp_folder.h"

namespace {

// LoadFrom rewrites the file behind ini_ with a plain stream, so these tests depend on ini_
// reading the file again at each load.
class SettingsSectionTest : public ::testing::Test {
 protected:
  // Must name the same file as ini_ below, or the tests would look at a file that the settings
  // code never touches.
  std::filesystem::path Path() const { return folder_ / "Settings.ini"; }

  // Loads the section of a file holding text over start.
  SettingsSection LoadFrom(const std::string &text, SettingsSection start = {}) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the load. It also replaces whatever the file held, and binary mode keeps the line
    // ends as given.
    std::ofstream(Path(), std::ios::binary) << text;
    LoadSettingsSection(ini_, start);
    return start;
  }

  // Declared before ini_, whose path is built from it.
  TempFolder folder_;
  CIniFile ini_{folder_ / "Settings.ini"};
};

// Unlike every other default value, these are not the ones of a fresh record.
SettingsSection Unusual() {
  SettingsSection s;
  s.file = "/home/u/my firmware/app.hex";
  s.address = "0x20000100";
  s.address_history = {"0x20000000", "0x08000000", "0x10000000"};
  s.size = "0x400";
  s.data_width = 2;
  s.interface = kJtag;
  s.swd_clock_index = 7;
  s.jtag_clock_index = 6;
  s.connection_mode = SettingsSection::kHotPlug;
  // Software reset can come back from a load because the mode is hot plug; under
  // kConnectUnderReset the load would turn it into a hardware reset.
  s.reset_mode = kSoftwareReset;
  s.debug_in_sleep_mode = 0;
  s.parallelism = SettingsSection::k16Bits;
  s.access_port = 1;
  s.run_after_program = 0;
  s.flash_checksum = 1;
  s.skip_erase = 1;
  s.skip_flash_protection = 1;
  s.trace_log = false;
  return s;
}

TEST_F(SettingsSectionTest, MissingFileGivesTheDefaults) {
  // Starting from unusual values tells a field that was set to its default from one that was never
  // touched.
  SettingsSection start = Unusual();
  LoadSettingsSection(ini_, start);

  SettingsSection expected;
  expected.access_port = 1;       // never read: the run goes on with the port it started with
  expected.jtag_clock_index = 6;  // the clock key of the other interface is not read
  EXPECT_EQ(start, expected);
  // A load must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(SettingsSectionTest, EveryKeyRoundTrips) {
  for (int interface : {kJtag, kSwd}) {
    SettingsSection saved = Unusual();
    saved.interface = interface;
    // The save would otherwise merge into the file of the previous pass, whose old keys could hide
    // one that is no longer written.
    std::filesystem::remove(Path());
    ASSERT_TRUE(SaveSettingsSection(ini_, saved));

    SettingsSection loaded;
    // The load never reads this key, so the port is copied by hand to let the whole records
    // compare equal.
    loaded.access_port = saved.access_port;
    // Only the clock of the saved interface is stored.
    (interface == kSwd ? loaded.jtag_clock_index : loaded.swd_clock_index) =
        interface == kSwd ? saved.jtag_clock_index : saved.swd_clock_index;
    LoadSettingsSection(ini_, loaded);
    EXPECT_EQ(loaded, saved) << "interface " << interface;
  }
  // The modes that the record above does not hold.
  for (auto [mode, reset] : {std::pair{SettingsSection::kNormal, kCoreReset},
                             std::pair{SettingsSection::kConnectUnderReset, kHardwareReset}}) {
    std::filesystem::remove(Path());
    SettingsSection saved;
    saved.connection_mode = mode;
    // Connect under reset is paired with the hardware reset because a load forces that pairing;
    // any other reset mode would come back changed.
    saved.reset_mode = reset;
    saved.parallelism = SettingsSection::k8Bits;
    ASSERT_TRUE(SaveSettingsSection(ini_, saved));
    SettingsSection loaded;
    LoadSettingsSection(ini_, loaded);
    EXPECT_EQ(loaded, saved);
  }
}

// The exact file that a save of a fresh record and a two-entry history writes.
TEST_F(SettingsSectionTest, SaveWritesTheKeysInOrder) {
  SettingsSection s;
  s.address_history = {"0x20000000", "0x08000000"};
  ASSERT_TRUE(SaveSettingsSection(ini_, s));
  // The address key comes from the record's own field and the numbered keys from the history,
  // first entry as address1. There is no JTAGFrequency key, since the interface is SWD.
  EXPECT_EQ(ReadFile(Path()),
            "[Settings]\n"
            "File=\n"
            "address=0x08000000\n"
            "address1=0x20000000\n"
            "address2=0x08000000\n"
            "size=0x1000\n"
            "data_width=4\n"
            "connection=SWD\n"
            "SwclkFrequency=4000K\n"
            "Connection_Mode=Normal\n"
            "DebugInSleepMode=1\n"
            "Reset_Mode=HWReset\n"
            "Parallelism=32_Bits\n"
            "AP_ID=0\n"
            "RunAfterProge=1\n"
            "FlashChecksum=0\n"
            "SkipErase=0\n"
            "SkipFlashProtection=0\n"
            "trace.log=1\n");
}

TEST_F(SettingsSectionTest, SaveKeepsWhatItDoesNotOwn) {
  // The file mixes what a save must put up with: a comment, CRLF line ends, a section name in
  // lower case, keys it does not write this time and a foreign section.
  std::ofstream(Path(), std::ios::binary) << "; my notes\r\n"
                                             "[settings]\r\n"
                                             "JTAGFrequency=562K\r\n"
                                             "address4=0x24000000\r\n"
                                             "Custom=kept\r\n"
                                             "[LoopMode]\r\n"
                                             "Run=1\r\n";
  SettingsSection s;
  // One entry writes address1 only, so address4 from the old file has to stay.
  s.address_history = {"0x20000000"};
  s.swd_clock_index = 11;  // outside the table: no clock key written
  ASSERT_TRUE(SaveSettingsSection(ini_, s));

  const IniDocument doc = ini_.Read();
  EXPECT_EQ(doc.GetString("LoopMode", "Run", ""), "1");
  EXPECT_EQ(doc.GetString("Settings", "Custom", ""), "kept");
  EXPECT_EQ(doc.GetString("Settings", "JTAGFrequency", ""), "562K");
  // The fallback text comes back, which proves that the key is absent and not merely empty.
  EXPECT_EQ(doc.GetString("Settings", "SwclkFrequency", "none"), "none");
  EXPECT_EQ(doc.GetString("Settings", "address4", ""), "0x24000000");
  // 22 characters are the first two lines, 11 each with their line end. The comment and the
  // spelling of the section name are kept, while CRLF has become LF.
  EXPECT_EQ(ReadFile(Path()).substr(0, 22), "; my notes\n[settings]\n");
}

TEST_F(SettingsSectionTest, AddressHistoryOrder) {
  SettingsSection s;
  s.address_history = {"0x20000000", "0x08000000"};
  ASSERT_TRUE(SaveSettingsSection(ini_, s));
  SettingsSection loaded;
  // The load must replace the list, not add to it, so this entry has to disappear.
  loaded.address_history = {"stale"};
  LoadSettingsSection(ini_, loaded);
  EXPECT_EQ(loaded.address_history, s.address_history);

  // A shorter list leaves the older keys behind, and they come back at the next start.
  s.address_history = {"0x30000000"};
  ASSERT_TRUE(SaveSettingsSection(ini_, s));
  LoadSettingsSection(ini_, loaded);
  // The second save overwrote address1 only. address2 still holds 0x08000000 from the first save.
  EXPECT_EQ(loaded.address_history, (std::vector<std::string>{"0x30000000", "0x08000000"}));

  // Gaps are skipped; only eight keys are read; newest first.
  const SettingsSection gaps = LoadFrom(
      "[Settings]\naddress9=0x9\naddress8=0x8\naddress5=0x5\naddress3=\naddress1=0x1\naddress2=0x2\n");
  // The number in the key sets the order, not its place in the file. address3 is empty and
  // address9 lies past the eighth key, so both drop out.
  EXPECT_EQ(gaps.address_history, (std::vector<std::string>{"0x1", "0x2", "0x5", "0x8"}));
}

TEST_F(SettingsSectionTest, ConnectUnderResetForcesHardwareReset) {
  // The mode overrides the stored reset mode: CUR with SWReset still loads as a hardware reset.
  EXPECT_EQ(LoadFrom("[Settings]\nConnection_Mode=CUR\nReset_Mode=SWReset\n").reset_mode,
            kHardwareReset);
  EXPECT_EQ(LoadFrom("[Settings]\nConnection_Mode=CUR\nReset_Mode=CoreReset\n").connection_mode,
            SettingsSection::kConnectUnderReset);
  const SettingsSection hot = LoadFrom("[Settings]\nConnection_Mode=HotPlug\nReset_Mode=CoreReset\n");
  EXPECT_EQ(hot.connection_mode, SettingsSection::kHotPlug);
  EXPECT_EQ(hot.reset_mode, kCoreReset);
  // Values are matched in their exact case, so "cur" is unknown and loads as normal mode.
  const SettingsSection other = LoadFrom("[Settings]\nConnection_Mode=cur\nReset_Mode=HWReset\n");
  EXPECT_EQ(other.connection_mode, SettingsSection::kNormal);
  EXPECT_EQ(other.reset_mode, kHardwareReset);
}

TEST_F(SettingsSectionTest, ClockOfTheChosenInterfaceOnly) {
  SettingsSection start;
  // Neither index is 0, the one the default text gives, so a kept index can be told from a
  // defaulted one.
  start.swd_clock_index = 3;
  start.jtag_clock_index = 5;
  struct Case {
    const char *file;
    int swd, jtag;
  };
  // Any connection text other than "SWD" counts as JTAG, but a missing key means SWD. In the same
  // way an unknown or empty clock text keeps the index, while a missing clock key gives the
  // default, index 0. The clock text itself matches in any case: "950k" gives index 2.
  const Case cases[] = {
      {"connection=JTAG\nSwclkFrequency=5K\nJTAGFrequency=1125K\n", 3, 3},
      {"connection=swd\nSwclkFrequency=5K\nJTAGFrequency=2250K\n", 3, 2},  // "swd" is not "SWD"
      {"connection=SWD\nSwclkFrequency=950k\nJTAGFrequency=140K\n", 2, 5},
      {"connection=SWD\nSwclkFrequency=5K\n", 10, 5},
      {"connection=SWD\nSwclkFrequency=7000K\n", 3, 5},  // unknown: unchanged
      {"connection=JTAG\nJTAGFrequency=\n", 3, 5},
      {"connection=JTAG\n", 3, 0},  // missing: the default text
      {"", 0, 5},
  };
  for (const Case &c : cases) {
    const SettingsSection s = LoadFrom(std::string("[Settings]\n") + c.file, start);
    EXPECT_EQ(s.swd_clock_index, c.swd) << c.file;
    EXPECT_EQ(s.jtag_clock_index, c.jtag) << c.file;
  }
}

TEST_F(SettingsSectionTest, ValuesOutOfRange) {
  struct Case {
    const char *value;
    int width;
  };
  // Only 1, 2 and 4 are accepted. Any other number, and text that is no number, becomes 4.
  for (const Case &c : {Case{"1", 1}, Case{"2", 2}, Case{"4", 4}, Case{"0", 4}, Case{"3", 4}, Case{"8", 4},
                        Case{"-2", 4}, Case{"x", 4}}) {
    EXPECT_EQ(LoadFrom(std::string("[Settings]\ndata_width=") + c.value + "\n").data_width, c.width)
        << c.value;
  }
  // "8_bits" differs in case from the known text, so the default of 32 bits stays. Any value but 0
  // turns the trace on, and AP_ID is not read at all.
  const SettingsSection s = LoadFrom("[Settings]\nParallelism=8_bits\ntrace.log=7\nAP_ID=3\n");
  EXPECT_EQ(s.parallelism, SettingsSection::k32Bits);
  EXPECT_TRUE(s.trace_log);
  EXPECT_EQ(s.access_port, 0);
}

TEST_F(SettingsSectionTest, KeysInAnyCase) {
  // Section and key names match in any case, while the mode, interface and parallelism values here
  // keep their exact spelling, which they need.
  const SettingsSection s = LoadFrom(
      "[SETTINGS]\nFILE=/a.hex\nCONNECTION_MODE=HotPlug\nconnection=JTAG\njtagfrequency=281K\n"
      "PARALLELISM=16_Bits\nrunafterproge=0\nTRACE.LOG=0\n");
  EXPECT_EQ(s.file, "/a.hex");
  EXPECT_EQ(s.connection_mode, SettingsSection::kHotPlug);
  EXPECT_EQ(s.interface, kJtag);
  EXPECT_EQ(s.jtag_clock_index, 5);
  EXPECT_EQ(s.parallelism, SettingsSection::k16Bits);
  EXPECT_EQ(s.run_after_program, 0);
  EXPECT_FALSE(s.trace_log);
}

TEST(SettingsSection, ConnectionKeysMapOntoTheConnectionSettings) {
  struct Case {
    int mode;
    int underReset, hotPlug;
  };
  for (const Case c : {Case{SettingsSection::kNormal, 0, 0}, Case{SettingsSection::kConnectUnderReset, 1, 0},
                       Case{SettingsSection::kHotPlug, 0, 1}}) {
    SettingsSection s;
    s.interface = kJtag;
    s.swd_clock_index = 4;
    s.jtag_clock_index = 2;
    s.connection_mode = c.mode;
    s.reset_mode = kCoreReset;
    s.debug_in_sleep_mode = 0;
    s.parallelism = SettingsSection::k16Bits;
    s.access_port = 1;
    ConnectionSettings connection;
    // Both sides start on port 1, so the 0 expected after the call can only have been set by
    // ApplyToConnection.
    connection.access_port = 1;
    ApplyToConnection(s, connection);
    EXPECT_EQ(connection.interface, kJtag);
    EXPECT_EQ(connection.swd_clock_index, 4);
    EXPECT_EQ(connection.jtag_clock_index, 2);
    // The single mode becomes two flags: connect under reset gives 1 and 0, hot plug gives 0 and
    // 1, normal gives 0 and 0.
    EXPECT_EQ(connection.connect_under_reset, c.underReset) << c.mode;
    EXPECT_EQ(connection.hot_plug, c.hotPlug) << c.mode;
    EXPECT_EQ(connection.reset_mode, kCoreReset);
    EXPECT_EQ(connection.debug_in_low_power, 0);
    // The parallelism setting travels as the voltage range; 16 bits becomes 1.
    EXPECT_EQ(connection.voltage_range, 1);
    EXPECT_EQ(connection.access_port, 0) << "every run starts on port 0";

    // On the way back the port is copied, unlike above. s gets the same port, and its other fields
    // outside the connection are still defaults, so it can be compared with the fresh record that
    // StoreConnection filled.
    connection.access_port = 2;
    SettingsSection stored;
    StoreConnection(connection, stored);
    s.access_port = 2;
    EXPECT_EQ(stored, s) << c.mode;
  }
}

}  // namespace
