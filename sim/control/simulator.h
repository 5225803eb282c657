// The simulator of one process: the probes on its simulated USB, the boards wired to them, and the
// driver calls, control commands and queries that reach them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/control/fault_rules.h"
#include "sim/control/sim_config.h"
#include "sim/probe/sim_probe.h"

namespace sim {

class ControlServer;

class Simulator {
 public:
  // The process's simulator, set up from its configuration at first use. A configuration that
  // cannot be read leaves it without probes (and says why on standard error and in its log).
  static Simulator &Instance();

  Simulator();
  ~Simulator();
  Simulator(const Simulator &) = delete;
  Simulator &operator=(const Simulator &) = delete;

  // Replaces every probe and board (open handles of the old ones stop working).
  void Setup(const SimConfig &config);

  // Driver calls. Handles are opaque; a handle the simulator did not give out is refused.
  void Reenumerate();
  int ProbeCount();
  bool DeviceInfo(int index, void *record, int size);
  void *ProbeRef(int index);  // the mass set's device handle of probe index
  bool DeviceInfoOf(void *probeRef, void *record, int size);
  void *Open(int index, bool exclusive);
  void *OpenRef(void *probeRef, bool exclusive);
  bool Close(void *handle);
  int Send(void *handle, void *block, int timeoutMs);

  // One control command or query of the control vocabulary; the reply starts with "OK" or
  // "ERROR", further lines follow after a line end.
  std::string Control(const std::string &line);

  // Serves the control vocabulary to vortin-sim over a socket in folder (empty: the user's default).
  void StartControlServer(const std::filesystem::path &folder);

  // Stores every board's non-volatile memories in its state folder.
  void SaveBoards();

  std::shared_ptr<SimProbe> FindProbe(const std::string &name);
  std::shared_ptr<Board> FindBoard(const std::string &name);

 private:
  struct Handle;
  struct ProbeRefSlot;
  std::shared_ptr<SimProbe> ProbeOfRef(void *probeRef);
  void *OpenProbe(const std::shared_ptr<SimProbe> &probe, bool exclusive);
  std::vector<FiredFault> CallFaults(FaultEvent event, const SimProbe &probe);
  void ApplyConditions(const std::vector<FiredFault> &fired, const std::string &boardName, bool on);
  std::shared_ptr<Board> MakeBoard(const BoardConfig &config);
  void SortProbes();
  std::vector<std::shared_ptr<SimProbe>> Probes();  // a snapshot
  // Puts a fresh board of config in place of the board name, wired to the same probes.
  void ReplaceBoard(const std::string &name, const BoardConfig &config, bool factoryFresh);
  std::filesystem::path StateFolderOf(const BoardConfig &config) const;
  std::string Status();
  std::string BoardStatus(const std::string &name);

  mutable std::mutex mutex_;
  SimConfig config_;
  std::vector<std::shared_ptr<SimProbe>> probes_;  // by serial: the enumeration order
  std::map<std::string, std::shared_ptr<Board>> boards_;
  std::map<std::string, BoardConfig> boardConfigs_;
  std::vector<std::shared_ptr<SimProbe>> enumerated_;
  std::vector<std::unique_ptr<ProbeRefSlot>> refs_;  // kept for the process: the mass set's device handles
  std::set<Handle *> handles_;
  FaultMatcher faults_;
  std::unique_ptr<ControlServer> server_;
};

}  // namespace sim
