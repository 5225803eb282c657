// vortin-sim: looks at and steers the simulated probes and boards of a running simulator (the
// driver library loaded by Dravil or by a test) from another process, through its control socket.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_version.h"
#include "sim/control/control_client.h"
#include "sim/control/control_command.h"
#include "sim/control/control_socket_folder.h"
#include "sim/tool/find_simulator.h"

DRAVIL_FILE_VERSION(VORTIN_SIM_VERSION_MAJOR, VORTIN_SIM_VERSION_MINOR, VORTIN_SIM_VERSION_PATCH, 0);

// Unmangled, visible and marked used, so the symbol stays in the binary although nothing here
// calls it. The caller provides room for four ints.
extern "C" __attribute__((visibility("default"), used)) void VortinSimTool_Version(int out[4]) {
  out[0] = VORTIN_SIM_VERSION_MAJOR;
  out[1] = VORTIN_SIM_VERSION_MINOR;
  out[2] = VORTIN_SIM_VERSION_PATCH;
  out[3] = 0;
}

namespace {

constexpr int kExitDone = 0;
// Covers mistakes on the command line as well as a command the simulator refuses.
constexpr int kExitRefused = 1;
// Also returned when several simulators run and none was chosen.
constexpr int kExitNoSimulator = 2;

void PrintUsage(std::FILE *to) {
  std::fputs(
      "usage: vortin-sim [--pid N] [--dir FOLDER] COMMAND [WORDS...]\n"
      "       vortin-sim [--dir FOLDER] --list\n"
      "       vortin-sim --version | --help\n"
      "\n"
      "Sends one command to a running simulator and prints its reply. Without --pid the only\n"
      "running simulator is used. --dir names the control folder when the simulator's\n"
      "configuration sets control_socket; the default is $XDG_RUNTIME_DIR/vortin-sim, else\n"
      "/tmp/vortin-sim-<uid>.\n"
      "\n"
      "Exit status: 0 done; 1 the command was refused; 2 no simulator reached.\n"
      "\n"
      "Commands:\n",
      to);
  std::fputs(sim::kControlHelp, to);
}

}  // namespace

int main(int argc, char **argv) {
  int pid = 0;
  bool list = false;
  std::filesystem::path folder;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!words.empty()) {
      words.push_back(arg);  // options end at the command
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return kExitDone;
    } else if (arg == "--version") {
      std::printf("vortin-sim %s\n", VORTIN_SIM_VERSION_TEXT);
      return kExitDone;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--pid" || arg == "--dir") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vortin-sim: %s needs a value\n", arg.c_str());
        return kExitRefused;
      }
      const char *value = argv[++i];
      if (arg == "--dir") {
        folder = value;
      } else if (!sim::ParsePid(value, pid)) {
        std::fprintf(stderr, "vortin-sim: bad process id '%s'\n", value);
        return kExitRefused;
      }
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "vortin-sim: unknown option %s (try --help)\n", arg.c_str());
      return kExitRefused;
    } else {
      words.push_back(arg);
    }
  }
  if (!list && words.empty()) {
    PrintUsage(stderr);
    return kExitRefused;
  }
  std::string request;
  for (const std::string &word : words) request += (request.empty() ? "" : " ") + word;
  if (request.find('\n') != std::string::npos) {
    std::fprintf(stderr, "vortin-sim: a command is one line of text\n");
    return kExitRefused;
  }
  if (folder.empty()) folder = sim::DefaultControlFolder();

  std::string error;
  if (!sim::CheckControlFolder(folder, error)) {
    std::fprintf(stderr, "vortin-sim: %s\n", error.c_str());
    return kExitNoSimulator;
  }
  if (list) {
    const std::vector<sim::SimulatorSocket> running = sim::FindSimulators(folder);
    if (running.empty()) {
      std::fprintf(stderr, "vortin-sim: no simulator process is running\n");
      return kExitNoSimulator;
    }
    for (const sim::SimulatorSocket &s : running) std::printf("%d %s\n", s.pid, sim::ProcessName(s.pid).c_str());
    return kExitDone;
  }
  std::filesystem::path socketPath;
  if (!sim::ChooseSimulator(folder, pid, socketPath, error)) {
    std::fprintf(stderr, "vortin-sim: %s\n", error.c_str());
    return kExitNoSimulator;
  }

  sim::ControlClient client;
  sim::ControlReply reply;
  if (!client.Connect(socketPath, error) || !client.Request(request, reply, error)) {
    std::fprintf(stderr, "vortin-sim: %s\n", error.c_str());
    return kExitNoSimulator;
  }
  std::string &text = reply.text;
  if (!text.empty() && text.back() != '\n') text += '\n';
  if (!reply.ok) {
    std::fprintf(stderr, "vortin-sim: %s", text.c_str());
    return kExitRefused;
  }
  std::fputs(text.c_str(), stdout);
  return kExitDone;
}
