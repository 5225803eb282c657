/*
 * Turns settings, probe version and device values into the sentences shown for a connection. The
 * functions keep no state and touch neither probe nor window, so each result depends on the
 * arguments and the constant tables alone. Settings that cannot be described, such as a clock
 * index outside its table, lead to a line being left out rather than to an error.
 */
#include "ui/connection/connect_texts.h"

#include <cstdio>

#include "probe/clock_tables.h"

namespace {

constexpr char kOldSerial[] = "303030303030303030303031";
// Indexed by jtag_clock_index; the bound of 7 in ConnectionLines must follow the length of this
// table.
constexpr const char *kJtagFrequency[] = {"9 MHz", "4,5 MHz", "2,250 MHz", "1,125 MHz",
                                          "562 KHz", "281 KHz", "140 KHz"};

}  // namespace

std::string SerialShown(const std::string &serial) {
  if (serial.size() < 16 || serial == kOldSerial) return "Old Vortin firmware/Vortin already used";
  return serial;
}

std::string FirmwareLine(const ProbeVersion &v, bool needsUpdate) {
  // Chooses only the letter before the last number: these two product IDs print S, others print M,
  // both with the value of v.S.
  const bool known = v.productId == 0x3744 || v.productId == 0x3748;
  char text[80];
  std::snprintf(text, sizeof text, known ? "Vortin Firmware version : V%dJ%dS%d" : "Vortin Firmware version : V%dJ%dM%d",
                v.V, v.J, v.S);
  return std::string(text) + (needsUpdate ? " (Need Update)" : "");
}

std::vector<std::string> ConnectionLines(const ConnectionSettings &s, const ProbeVersion &v) {
  std::vector<std::string> lines;
  const bool swd = s.interface == ConnectionSettings::kSwd;
  lines.emplace_back(swd ? "Connected via SWD." : "Connected via JTAG.");
  // The clock line needs firmware J22 or later and an index inside the table; for JTAG below the
  // limit is J24.
  if (swd && v.J >= 22 && s.swd_clock_index >= 0 && s.swd_clock_index < static_cast<int>(SwdClocks().size())) {
    lines.push_back(std::string("SWD Frequency = ") + SwdClocks()[s.swd_clock_index].label + ".");
  }
  if (!swd && v.J >= 24 && s.jtag_clock_index >= 0 && s.jtag_clock_index < 7) {
    lines.push_back(std::string("JTAG Frequency = ") + kJtagFrequency[s.jtag_clock_index] + ".");
  }
  // Connect under reset wins when hot plug is set as well.
  lines.emplace_back(s.connect_under_reset ? "Connection mode : Connect Under Reset."
                     : s.hot_plug          ? "Connection mode : HotPlug."
                                           : "Connection mode : Normal.");
  if (s.debug_in_low_power) lines.emplace_back("Debug in Low Power mode enabled.");
  return lines;
}

std::string FlashSizeText(std::uint32_t kbytes, std::uint32_t deviceId) {
  // For this size the device ID decides: 0x451 gives "2MBytes", an ID not listed gives "Unknown".
  if (kbytes == 0xFFFF) {
    switch (deviceId) {
      case 0x449: return "1MBytes";
      case 0x451: return "2MBytes";
      case 0x452: return "512KBytes";
      default: return "Unknown";
    }
  }
  if (kbytes == 0xFFF) return "Unknown";
  char text[32];
  // Whole multiples of 1024 print without a fraction, so 2048 gives "2 Mbytes". Other multiples of
  // 128 get one decimal, so 1536 gives "1.5 MBytes". The rest stay in Kbytes, so 1100 gives "1100
  // KBytes".
  if (kbytes > 1023 && kbytes % 1024 == 0) {
    std::snprintf(text, sizeof text, "%lu Mbytes", static_cast<unsigned long>(kbytes / 1024));
  } else if (kbytes > 1023 && kbytes % 128 == 0) {
    std::snprintf(text, sizeof text, "%1.1f MBytes", kbytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%lu KBytes", static_cast<unsigned long>(kbytes));
  }
  return text;
}

// Goes by the size alone, so a text FlashSizeText derives from the device ID is not logged either.
bool FlashSizeLogged(std::uint32_t kbytes) { return kbytes != 0xFFFF && kbytes != 0xFFF; }

// Adds one hint for the connection mode, one that depends on the wire, and one on choosing the
// probe when there are several.
std::string ConnectFailureText(bool afterIdentify, const ConnectionSettings &s, int probeCount) {
  std::string text = afterIdentify ? "Can not connect to the target!" : "Can not connect to target!";
  if (s.connect_under_reset) {
    text += "\nIf you're trying to connect to an Vexa32 device 0x9A8/0x9B0 device, please select Normal or HotPlug "
            "mode from Target->Settings menu.";
  } else {
    text += "\nPlease select \"Connect Under Reset\" mode from Target->Settings menu and try again.";
  }
  if (s.interface == ConnectionSettings::kSwd) {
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
