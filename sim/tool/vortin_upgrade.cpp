// VortinUpgrade: brings the firmware of the simulated probes up to date. It reaches the simulator
// running inside another process (the program's probe driver library) through its control channel,
// lists the probes with their firmware and has the out-of-date ones upgraded, as the probe maker's
// upgrade tool does for real probes. It never reads standard input, so that the program can start it
// without a terminal.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/file_version.h"
#include "sim/control/control_client.h"
#include "sim/control/value_text.h"
#include "sim/probe/probe_firmware.h"
#include "sim/tool/configured_control_folder.h"
#include "sim/tool/find_simulator.h"

DRAVIL_FILE_VERSION(VORTIN_UPGRADE_VERSION_MAJOR, VORTIN_UPGRADE_VERSION_MINOR, VORTIN_UPGRADE_VERSION_PATCH, 0);

extern "C" __attribute__((visibility("default"), used)) void VortinUpgrade_Version(int out[4]) {
  out[0] = VORTIN_UPGRADE_VERSION_MAJOR;
  out[1] = VORTIN_UPGRADE_VERSION_MINOR;
  out[2] = VORTIN_UPGRADE_VERSION_PATCH;
  out[3] = 0;
}

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;  // also a wrong command line
constexpr int kExitNoSimulator = 2;

void PrintUsage(std::FILE *to) {
  std::fprintf(to,
               "usage: VortinUpgrade [--dir FOLDER] [--pid N] [--list]\n"
               "       VortinUpgrade --version | --help\n"
               "\n"
               "Brings the firmware of the simulated probes up to date. Lists the probes of the running\n"
               "simulator with their serial and firmware, and upgrades each whose firmware is older than\n"
               "the newest for its generation (%s for first-generation probes, %s for the\n"
               "others). A probe is upgraded only while no program has it open; it then leaves the USB\n"
               "bus and comes back, as after a real upgrade.\n"
               "\n"
               "  --list        only list the probes and whether they are up to date\n"
               "  --dir FOLDER  the simulator's control folder; by default the one its configuration\n"
               "                names (the file in VORTIN_SIM_CONFIG, else VortinSim.ini beside this\n"
               "                tool, else the built-in default): its control_socket key, else\n"
               "                $XDG_RUNTIME_DIR/vortin-sim, else /tmp/vortin-sim-<uid>\n"
               "  --pid N       the simulator in process N, when several are running\n"
               "\n"
               "Exit status: 0 done (also when every probe was up to date); 1 an upgrade was refused, or\n"
               "the command line is wrong; 2 no simulator reached.\n",
               sim::FirmwareText(sim::NewestFirmware(vortin::kProductIdV1)).c_str(),
               sim::FirmwareText(sim::NewestFirmware(0)).c_str());
}

// One "probe ..." line of the simulator's status:
// probe NAME serial SERIAL firmware VxJySz product 0xNNNN plugged|unplugged mode N board B
// The serial may hold blanks, so the fields after it are found from the end.
struct ProbeLine {
  std::string name;
  std::string serial;
  sim::ProbeFirmware firmware;
  std::uint16_t productId = 0;
  bool plugged = false;
};

bool ParseProbeLine(std::string_view line, ProbeLine &out) {
  constexpr std::string_view kProbe = "probe ", kSerial = " serial ", kFirmware = " firmware ";
  if (!line.starts_with(kProbe)) return false;
  line.remove_prefix(kProbe.size());
  const std::size_t nameEnd = line.find(' ');
  const std::size_t firmwareAt = line.rfind(kFirmware);
  if (nameEnd == std::string_view::npos || line.substr(nameEnd, kSerial.size()) != kSerial ||
      firmwareAt == std::string_view::npos || firmwareAt < nameEnd + kSerial.size())
    return false;
  out.name = std::string(line.substr(0, nameEnd));
  out.serial = std::string(line.substr(nameEnd + kSerial.size(), firmwareAt - nameEnd - kSerial.size()));
  const std::vector<std::string_view> words = sim::SplitWords(line.substr(firmwareAt + kFirmware.size()));
  std::uint64_t productId = 0;
  if (words.size() < 4 || !sim::ParseFirmwareText(words[0], out.firmware) || words[1] != "product" ||
      !sim::ParseUnsigned(words[2], 0xFFFF, productId) || (words[3] != "plugged" && words[3] != "unplugged"))
    return false;
  out.productId = static_cast<std::uint16_t>(productId);
  out.plugged = words[3] == "plugged";
  return true;
}

bool ParseProbes(const std::string &status, std::vector<ProbeLine> &probes, std::string &error) {
  std::size_t start = 0;
  while (start < status.size()) {
    const std::size_t end = std::min(status.find('\n', start), status.size());
    const std::string_view line = std::string_view(status).substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("probe ")) continue;
    ProbeLine probe;
    if (!ParseProbeLine(line, probe)) {
      error = "the simulator's status line is not understood: " + std::string(line);
      return false;
    }
    probes.push_back(std::move(probe));
  }
  return true;
}

// "Probe1 serial X firmware V2J22S7" and the state the probe is in.
std::string Describe(const ProbeLine &p) {
  return p.name + " serial " + p.serial + " firmware " + sim::FirmwareText(p.firmware) +
         (p.plugged ? "" : " (unplugged)");
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  // Started without a terminal, the output may go to a pipe nobody reads: that must not stop an
  // upgrade half-way.
  std::signal(SIGPIPE, SIG_IGN);

  int pid = 0;
  bool list = false;
  std::filesystem::path folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return kExitDone;
    } else if (arg == "--version") {
      std::printf("VortinUpgrade %s\n", VORTIN_UPGRADE_VERSION_TEXT);
      return kExitDone;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--pid" || arg == "--dir") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "VortinUpgrade: %s needs a value\n", arg.c_str());
        return kExitRefused;
      }
      const char *value = argv[++i];
      if (arg == "--dir") {
        folder = value;
      } else if (!sim::ParsePid(value, pid)) {
        std::fprintf(stderr, "VortinUpgrade: bad process id '%s'\n", value);
        return kExitRefused;
      }
    } else {
      std::fprintf(stderr, "VortinUpgrade: unknown %s %s (try --help)\n", arg.starts_with("-") ? "option" : "argument",
                   arg.c_str());
      return kExitRefused;
    }
  }

  std::string error;
  if (folder.empty()) {
    // The folder of the simulator in the program beside this tool, as its configuration says.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      std::fprintf(stderr, "VortinUpgrade: cannot tell the folder this tool is in (%s); name the control folder "
                   "with --dir\n", ec.message().c_str());
      return kExitNoSimulator;
    }
    sim::ConfiguredControl control;
    if (!sim::FindConfiguredControl(self.parent_path(), control, error)) {
      std::fprintf(stderr, "VortinUpgrade: %s\nVortinUpgrade: a simulator with this configuration has no control "
                   "channel\n", error.c_str());
      return kExitNoSimulator;
    }
    if (!control.on) {
      std::fprintf(stderr, "VortinUpgrade: the simulator's configuration (%s) turns its control channel off "
                   "(control_socket=off), so it cannot be reached; name a folder in control_socket or leave it "
                   "empty\n", control.source.c_str());
      return kExitNoSimulator;
    }
    folder = control.folder;
  }

  std::filesystem::path socket;
  if (!sim::CheckControlFolder(folder, error) || !sim::ChooseSimulator(folder, pid, socket, error)) {
    std::fprintf(stderr, "VortinUpgrade: %s\n", error.c_str());
    return kExitNoSimulator;
  }
  sim::ControlClient client;
  sim::ControlReply reply;
  if (!client.Connect(socket, error) || !client.Request("status", reply, error)) {
    std::fprintf(stderr, "VortinUpgrade: %s\n", error.c_str());
    return kExitNoSimulator;
  }
  std::vector<ProbeLine> probes;
  if (!reply.ok) error = "the simulator refused its status: " + WithoutLineEnd(reply.text);
  if (!reply.ok || !ParseProbes(reply.text, probes, error)) {
    std::fprintf(stderr, "VortinUpgrade: %s\n", error.c_str());
    return kExitNoSimulator;
  }
  if (probes.empty()) {
    std::printf("The simulator has no probes.\n");
    return kExitDone;
  }

  bool refused = false;
  for (const ProbeLine &p : probes) {
    const sim::ProbeFirmware newest = sim::NewestFirmware(p.productId);
    const std::string what = Describe(p);
    if (!(p.firmware < newest)) {
      std::printf("%s: up to date\n", what.c_str());
    } else if (list) {
      std::printf("%s: out of date (newest %s)\n", what.c_str(), sim::FirmwareText(newest).c_str());
    } else if (!client.Request("probe.upgrade " + p.name, reply, error)) {
      std::printf("%s: not upgraded\n", what.c_str());
      std::fflush(stdout);
      std::fprintf(stderr, "VortinUpgrade: %s\n", error.c_str());
      return kExitNoSimulator;
    } else if (!reply.ok) {
      std::printf("%s: not upgraded: %s\n", what.c_str(), WithoutLineEnd(reply.text).c_str());
      refused = true;
    } else {
      // "probe NAME firmware V2J40S7"
      const std::string text = WithoutLineEnd(reply.text);
      std::printf("%s: upgraded to %s\n", what.c_str(), text.substr(text.rfind(' ') + 1).c_str());
    }
  }
  return refused ? kExitRefused : kExitDone;
}
