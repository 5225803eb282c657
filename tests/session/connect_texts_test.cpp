#include <gtest/gtest.h>

#include "session/connect_texts.h"

namespace {

ProbeVersion Version(int v, int j, int s, std::uint16_t product = 0x3748) {
  ProbeVersion version;
  version.V = v;
  version.J = j;
  version.S = s;
  version.productId = product;
  return version;
}

TEST(ConnectTexts, SerialAndFirmware) {
  EXPECT_EQ(SerialShown("VSIM0000000000000000001A"), "VSIM0000000000000000001A");
  EXPECT_EQ(SerialShown("0668FF494849"), "Old Vortin firmware/Vortin already used");  // 12 characters
  EXPECT_EQ(SerialShown("303030303030303030303031"), "Old Vortin firmware/Vortin already used");
  EXPECT_EQ(FirmwareLine(Version(2, 40, 7), false), "Vortin Firmware version : V2J40S7");
  EXPECT_EQ(FirmwareLine(Version(2, 21, 4, 0x3744), true), "Vortin Firmware version : V2J21S4 (Need Update)");
  EXPECT_EQ(FirmwareLine(Version(3, 8, 2, 0x374E), false), "Vortin Firmware version : V3J8M2");
}

TEST(ConnectTexts, WireClockAndMode) {
  ConnectionSettings s;
  s.swd_clock_index = 10;
  s.debug_in_low_power = 1;
  EXPECT_EQ(ConnectionLines(s, Version(2, 40, 7)),
            (std::vector<std::string>{"Connected via SWD.", "SWD Frequency = 005 KHz.", "Connection mode : Normal.",
                                      "Debug in Low Power mode enabled."}));
  s.swd_clock_index = 0;
  s.hot_plug = 1;
  s.debug_in_low_power = 0;
  EXPECT_EQ(ConnectionLines(s, Version(2, 21, 0)),  // this firmware sets no clock
            (std::vector<std::string>{"Connected via SWD.", "Connection mode : HotPlug."}));
  s.interface = kJtag;
  s.jtag_clock_index = 1;
  s.hot_plug = 0;
  s.connect_under_reset = 1;
  EXPECT_EQ(ConnectionLines(s, Version(2, 24, 0)),
            (std::vector<std::string>{"Connected via JTAG.", "JTAG Frequency = 4,5 MHz.",
                                      "Connection mode : Connect Under Reset."}));
}

TEST(ConnectTexts, FailureHints) {
  ConnectionSettings s;
  EXPECT_EQ(ConnectFailureText(false, s, 1),
            "Can not connect to target!\nPlease select \"Connect Under Reset\" mode from Target->Settings menu and try "
            "again.\nIf you're trying to connect to a low frequency application , please select a lower SWD "
            "Frequency mode from Target->Settings menu.");
  s.connect_under_reset = 1;
  s.interface = kJtag;
  EXPECT_EQ(ConnectFailureText(true, s, 2),
            "Can not connect to the target!\nIf you're trying to connect to an Vexa32 device 0x9A8/0x9B0 device, "
            "please select Normal or HotPlug mode from Target->Settings menu.\nIf you're trying to connect to a Lumo "
            "board, please select SWD mode from Target->Settings menu.\nPlease verify that you are selecting the right "
            "Vortin from Target->Settings menu.");
  s.interface = kSwd;
  EXPECT_EQ(ConnectFailureText(true, s, 1).find("low frequency"), std::string::npos);
}

}  // namespace
