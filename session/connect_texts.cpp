#include "session/connect_texts.h"

#include <cstdio>
#include <span>

#include "probe/clock_tables.h"

namespace {

constexpr char kOldSerial[] = "303030303030303030303031";

bool InTable(std::span<const ProbeClock> clocks, int index) {
  return index >= 0 && index < static_cast<int>(clocks.size());
}

}  // namespace

std::string SerialShown(const std::string &serial) {
  if (serial.size() < 16 || serial == kOldSerial) return "Old Vortin firmware/Vortin already used";
  return serial;
}

std::string FirmwareText(const ProbeVersion &v, bool needsUpdate) {
  const bool known = v.productId == 0x3744 || v.productId == 0x3748;
  char text[48];
  std::snprintf(text, sizeof text, known ? "V%dJ%dS%d" : "V%dJ%dM%d", v.V, v.J, v.S);
  return std::string(text) + (needsUpdate ? " (Need Update)" : "");
}

std::string FirmwareLine(const ProbeVersion &v, bool needsUpdate) {
  return "Vortin Firmware version : " + FirmwareText(v, needsUpdate);
}

std::vector<std::string> ConnectionLines(const ConnectionSettings &s, const ProbeVersion &v) {
  std::vector<std::string> lines;
  const bool swd = s.interface == kSwd;
  lines.emplace_back(swd ? "Connected via SWD." : "Connected via JTAG.");
  if (swd && v.J >= 22 && InTable(SwdClocks(), s.swd_clock_index)) {
    lines.push_back(std::string("SWD Frequency = ") + SwdClocks()[s.swd_clock_index].logText + ".");
  }
  if (!swd && v.J >= 24 && InTable(JtagClocks(), s.jtag_clock_index)) {
    lines.push_back(std::string("JTAG Frequency = ") + JtagClocks()[s.jtag_clock_index].logText + ".");
  }
  lines.emplace_back(s.connect_under_reset ? "Connection mode : Connect Under Reset."
                     : s.hot_plug          ? "Connection mode : HotPlug."
                                           : "Connection mode : Normal.");
  if (s.debug_in_low_power) lines.emplace_back("Debug in Low Power mode enabled.");
  return lines;
}

std::string ConnectFailureText(bool afterIdentify, const ConnectionSettings &s, int probeCount) {
  std::string text = afterIdentify ? "Can not connect to the target!" : "Can not connect to target!";
  if (s.connect_under_reset) {
    text += "\nIf you're trying to connect to an Vexa32 device 0x9A8/0x9B0 device, please select Normal or HotPlug "
            "mode from Target->Settings menu.";
  } else {
    text += "\nPlease select \"Connect Under Reset\" mode from Target->Settings menu and try again.";
  }
  if (s.interface == kSwd) {
    if (!afterIdentify) {
      text += "\nIf you're trying to connect to a low frequency application , please select a lower SWD Frequency "
              "mode from Target->Settings menu.";
    }
  } else {
    text += "\nIf you're trying to connect to a Lumo board, please select SWD mode from Target->Settings menu.";
  }
  if (probeCount > 1) text += "\nPlease verify that you are selecting the right Vortin from Target->Settings menu.";
  return text;
}
