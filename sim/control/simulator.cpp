/*
 * Holds the simulated probes and boards and answers the driver-style calls made on them. Instance
 * loads the configuration once and Setup builds everything from it; Reenumerate then takes the
 * list of plugged probes that indexes refer to. A probe is opened by index or by reference, which
 * yields a handle that Send and Close check against the set of live handles. Fault rules are
 * consulted on the way and can make a call fail or change what a command meets. The maps, lists
 * and handles are guarded by mutex_, which is generally released before a probe or board does its
 * work.
 */
#include "sim/control/simulator.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/vortin_driver.h"
#include "sim/control/control_server.h"
#include "sim/control/sim_log.h"
#include "sim/probe/command_table.h"

namespace sim {

// What the opaque pointer given to the caller points at. The plug-in number is compared with the
// probe's current one, so a handle from an earlier plug-in can be told from a valid one.
struct Simulator::Handle {
  std::shared_ptr<SimProbe> probe;
  std::uint64_t plugging;  // the plug-in it was opened in
  bool exclusive;
};

// The target of a probe reference. Setup empties the slot but keeps it allocated, so an old
// reference resolves to no probe instead of to freed memory.
struct Simulator::ProbeRefSlot {
  std::shared_ptr<SimProbe> probe;
};

namespace {

// Where a command points in target memory, for address-matched faults.
void DescribeForFaults(const vortin::CommandBlock &b, FaultSubject &s) {
  switch (Identify(b)) {
    case Command::kReadMemory32:
    case Command::kWriteMemory32:
    case Command::kReadMemory8:
    case Command::kWriteMemory8:
      s.hasAddress = true;
      s.address = b.Command32(2);
      // A zero length is raised to 1, so the access still covers its start address when compared
      // with a rule's address.
      s.length = std::max<std::uint32_t>(1, b.Command16(6));
      s.accessPort = b.Command(8);
      break;
    case Command::kReadDebugRegister:
      s.hasAddress = true;
      s.address = b.Command32(2);
      s.length = 4;
      s.accessPort = b.Command(6);
      break;
    case Command::kWriteDebugRegister:
      s.hasAddress = true;
      s.address = b.Command32(2);
      s.length = 4;
      s.accessPort = b.Command(10);
      break;
    case Command::kReadCoreRegister: s.accessPort = b.Command(3); break;
    case Command::kWriteCoreRegister: s.accessPort = b.Command(7); break;
    case Command::kCloseAccessPort:
    case Command::kReadAllCoreRegisters: s.accessPort = b.Command(2); break;
    default: break;
  }
}

// Asks the dynamic loader which module contains this very function, which gives the library's
// folder rather than that of the host program. Empty when the loader cannot tell.
std::filesystem::path LibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) && info.dli_fname)
    return std::filesystem::path(info.dli_fname).parent_path();
  return {};
}

}  // namespace

Simulator::Simulator() = default;

Simulator::~Simulator() {
  std::lock_guard lock(mutex_);
  for (Handle *h : handles_) delete h;
}

// Takes no lock itself, because Setup calls it with mutex_ held. It reads config_, which must
// therefore be set first. A board that reports a problem is logged and still returned.
std::shared_ptr<Board> Simulator::MakeBoard(const BoardConfig &config) {
  BoardOptions options = config.options;
  options.stateFolder = StateFolderOf(config);
  options.flashDurations = FlashDurationsOf(config_.simulator.timing);
  auto board = std::make_shared<Board>(options);
  if (const std::string problem = board->Problem(); !problem.empty())
    SimLog::Global().Error("board " + options.name + ": " + problem);
  return board;
}

// Swaps a board while its probes stay in place. The order matters: probes are detached first, the
// old board saves and is released, its folder is wiped if asked, and only then is the new board
// made, so that it starts from what is on disk at that point. Without factoryFresh the new board
// can pick up the saved memories.
void Simulator::ReplaceBoard(const std::string &name, const BoardConfig &config, bool factoryFresh) {
  std::shared_ptr<Board> old = FindBoard(name);
  std::vector<std::shared_ptr<SimProbe>> probes, wired;
  {
    // The probe list is copied so that the probes are called without the lock held.
    std::lock_guard lock(mutex_);
    probes = probes_;
    boards_.erase(name);
    boardConfigs_[name] = config;
  }
  for (const auto &p : probes)
    if (p->AttachedBoard() == old) {
      p->AttachBoard(nullptr);
      wired.push_back(p);
    }
  // The old board stores its memories as it goes (unless a command still holds it); a factory-fresh
  // board then forgets them.
  if (old) old->SaveState();
  old.reset();
  if (factoryFresh) {
    const std::filesystem::path folder = StateFolderOf(config);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::shared_ptr<Board> fresh = MakeBoard(config);
  {
    std::lock_guard lock(mutex_);
    boards_[name] = fresh;
  }
  for (const auto &p : wired) p->AttachBoard(fresh);
}

// The board's own folder wins; otherwise it is a subfolder of the common one, so "state" and board
// "demo" give "state/demo". An empty result means that nothing is kept on disk.
std::filesystem::path Simulator::StateFolderOf(const BoardConfig &config) const {
  if (!config.options.stateFolder.empty()) return config.options.stateFolder;
  if (config_.simulator.stateDir.empty()) return {};
  return config_.simulator.stateDir / config.options.name;
}

void Simulator::SaveBoards() {
  // Copying the pointers keeps the boards alive while they are saved outside the lock.
  std::vector<std::shared_ptr<Board>> boards;
  {
    std::lock_guard lock(mutex_);
    for (const auto &[name, board] : boards_) boards.push_back(board);
  }
  for (const auto &board : boards) board->SaveState();
}

std::vector<std::shared_ptr<SimProbe>> Simulator::Probes() {
  std::lock_guard lock(mutex_);
  return probes_;
}

// Sets the order in which Reenumerate hands out indexes. Being stable, it leaves probes with equal
// serials in configuration order. The caller holds mutex_.
void Simulator::SortProbes() {
  std::stable_sort(probes_.begin(), probes_.end(),
                   [](const auto &a, const auto &b) { return a->Options().serial < b->Options().serial; });
}

// Replaces the whole state. Handles given out before are deleted and leave the set, so later calls
// with them are refused. Enumeration is left empty, so ProbeCount is 0 until Reenumerate runs.
void Simulator::Setup(const SimConfig &config) {
  std::lock_guard lock(mutex_);
  // Must come before the boards are made, as MakeBoard takes the state folder and flash timing
  // from config_.
  config_ = config;
  for (Handle *h : handles_) delete h;
  handles_.clear();
  for (auto &ref : refs_) ref->probe.reset();
  enumerated_.clear();
  probes_.clear();
  boards_.clear();
  boardConfigs_.clear();
  faults_.Clear();

  // Boards come before probes, because each probe looks up its board by name below. A name that is
  // not found leaves the probe without a board.
  for (const BoardConfig &board : config.boards) {
    boardConfigs_[board.options.name] = board;
    boards_[board.options.name] = MakeBoard(board);
  }
  const TimingProfile timing = config.simulator.timing;
  for (const ProbeOptions &options : config.probes) {
    auto probe = std::make_shared<SimProbe>(options);
    probe->SetStrict(config.simulator.strict);
    if (timing.kind == TimingKind::kRealistic || !timing.overridesMs.empty())
      probe->SetTiming([timing](const vortin::CommandBlock &b, std::uint16_t swd, std::uint16_t jtag, bool isJtag) {
        return CommandCostNs(timing, b, swd, jtag, isJtag);
      });
    if (auto it = boards_.find(options.board); it != boards_.end()) probe->AttachBoard(it->second);
    probes_.push_back(std::move(probe));
  }
  SortProbes();
  for (const FaultRule &rule : config.faults) faults_.Add(rule);
}

// Takes a snapshot: a probe unplugged later keeps its index until the next call, and one plugged
// in later is not counted before then.
void Simulator::Reenumerate() {
  std::lock_guard lock(mutex_);
  enumerated_.clear();
  for (const auto &probe : probes_)
    if (probe->Plugged()) enumerated_.push_back(probe);
}

int Simulator::ProbeCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(enumerated_.size());
}

// Matches rules for calls that carry no command, so the subject has only the event and the names
// of the probe and its configured board. The callers treat any fired rule as a failure of the
// call.
std::vector<FiredFault> Simulator::CallFaults(FaultEvent event, const SimProbe &probe) {
  if (faults_.Empty()) return {};
  FaultSubject subject;
  subject.event = event;
  subject.probe = probe.Options().name;
  subject.board = probe.Options().board;
  return faults_.Match(subject);
}

bool Simulator::DeviceInfo(int index, void *record, int size) {
  std::shared_ptr<SimProbe> probe;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(enumerated_.size())) return false;
    probe = enumerated_[index];
  }
  // Bad arguments are refused before the rules are consulted, so such a call cannot set off a
  // fault.
  if (!record || size != vortin::kDeviceInfoSize) return false;
  if (!CallFaults(FaultEvent::kDeviceInfo, *probe).empty()) return false;
  probe->FillDeviceInfo(static_cast<std::uint8_t *>(record));
  return true;
}

// Asking again for the same probe returns the same pointer, even if its index has changed since.
void *Simulator::ProbeRef(int index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(enumerated_.size())) return nullptr;
  // One slot per probe for the life of the process, so a device handle never dangles.
  for (auto &ref : refs_)
    if (ref->probe == enumerated_[index]) return ref.get();
  refs_.push_back(std::make_unique<ProbeRefSlot>(ProbeRefSlot{enumerated_[index]}));
  return refs_.back().get();
}

// Compares addresses only and never dereferences the argument, so an unknown pointer simply gives
// null.
std::shared_ptr<SimProbe> Simulator::ProbeOfRef(void *probeRef) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(refs_.begin(), refs_.end(), [&](const auto &r) { return r.get() == probeRef; });
  return it == refs_.end() ? nullptr : (*it)->probe;
}

bool Simulator::DeviceInfoOf(void *probeRef, void *record, int size) {
  std::shared_ptr<SimProbe> probe = ProbeOfRef(probeRef);
  if (!probe || !record || size != vortin::kDeviceInfoSize) return false;
  if (!CallFaults(FaultEvent::kDeviceInfo, *probe).empty()) return false;
  probe->FillDeviceInfo(static_cast<std::uint8_t *>(record));
  return true;
}

// Shared by both ways of opening. The rules come first, so a fired fault leaves the probe
// unopened. The handle records the current plug-in and the mode, which Close needs to release the
// same kind of opening.
void *Simulator::OpenProbe(const std::shared_ptr<SimProbe> &probe, bool exclusive) {
  if (!probe) return nullptr;
  if (!CallFaults(exclusive ? FaultEvent::kOpenExclusive : FaultEvent::kOpen, *probe).empty()) return nullptr;
  if (!probe->Open(exclusive)) return nullptr;
  auto *handle = new Handle{probe, probe->Plugging(), exclusive};
  std::lock_guard lock(mutex_);
  handles_.insert(handle);
  return handle;
}

void *Simulator::Open(int index, bool exclusive) {
  std::shared_ptr<SimProbe> probe;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(enumerated_.size())) return nullptr;
    probe = enumerated_[index];
  }
  return OpenProbe(probe, exclusive);
}

void *Simulator::OpenRef(void *probeRef, bool exclusive) { return OpenProbe(ProbeOfRef(probeRef), exclusive); }

// Erasing the handle under the lock means that only one of two competing calls goes on; the other
// gets false.
bool Simulator::Close(void *handle) {
  Handle *h = static_cast<Handle *>(handle);
  {
    std::lock_guard lock(mutex_);
    if (!handles_.count(h)) return false;
    handles_.erase(h);
  }
  // After a replug the probe may have been opened anew, and closing through an old handle must not
  // undo that opening.
  if (h->probe->Plugging() == h->plugging) h->probe->Close(h->exclusive);
  // A close fault changes only the return value: the handle is gone either way.
  const bool refused = !CallFaults(FaultEvent::kClose, *h->probe).empty();
  delete h;
  return !refused;
}

// Called before a command to switch conditions on, and after it to switch off those whose rule has
// fired for the last time. With three firings, the condition is therefore still present during the
// third command and cleared after it. Rules of other kinds are skipped.
void Simulator::ApplyConditions(const std::vector<FiredFault> &fired, const std::string &boardName, bool on) {
  std::shared_ptr<Board> board = FindBoard(boardName);
  for (const FiredFault &f : fired) {
    const FaultActionInfo &info = InfoOf(f.action);
    if (info.kind != FaultKind::kCondition || (!on && !f.last)) continue;
    if (board && info.hasBoardFault) board->SetFault(info.boardFault, on, static_cast<int>(f.parameter));
  }
}

// Returns 0 when the command never reaches the probe: an unknown handle, no block, a stale plug-in
// or an unplug fault. Otherwise the result is that of Execute. The shared pointer taken under the
// lock keeps the probe alive even if the handle is closed meanwhile.
int Simulator::Send(void *handle, void *rawBlock, int timeoutMs) {
  std::shared_ptr<SimProbe> probe;
  std::uint64_t plugging;
  {
    std::lock_guard lock(mutex_);
    if (!handles_.count(static_cast<Handle *>(handle)) || !rawBlock) return 0;
    probe = static_cast<Handle *>(handle)->probe;
    plugging = static_cast<Handle *>(handle)->plugging;
  }
  // A handle from before an unplug stays dead until it is closed.
  if (probe->Plugging() != plugging) return 0;

  InjectedFault injected;
  std::vector<FiredFault> fired;
  const std::string boardName = probe->Options().board;
  if (!faults_.Empty()) {
    const vortin::CommandBlock block = vortin::BlockFromBytes(rawBlock);
    FaultSubject subject;
    subject.probe = probe->Options().name;
    subject.board = boardName;
    subject.command =
        std::span<const std::uint8_t>(block.Bytes() + vortin::kCommandBytesOffset, vortin::kCommandBytesCount);
    DescribeForFaults(block, subject);
    fired = faults_.Match(subject);
    std::shared_ptr<Board> board = probe->AttachedBoard();
    // Turns the fired rules into effects. Those set in injected travel with the command into
    // Execute, while the others act on the probe or board at once. There is one kind field, so if
    // several rules set it, the last in the list decides.
    for (const FiredFault &f : fired) {
      switch (f.action) {
        case FaultAction::kUsbError:
        case FaultAction::kVersionFail: injected.kind = InjectedFault::kUsbError; break;
        case FaultAction::kUsbHang: injected.kind = InjectedFault::kUsbHang; break;
        case FaultAction::kStatus:
          injected.kind = InjectedFault::kStatusWord;
          injected.status = static_cast<std::uint16_t>(f.parameter);
          break;
        case FaultAction::kVoltageUnmeasurable: injected.kind = InjectedFault::kVoltageUnmeasurable; break;
        case FaultAction::kTraceCountOver: injected.kind = InjectedFault::kTraceCountOver; break;
        case FaultAction::kVoltage:
          injected.kind = InjectedFault::kVoltage;
          injected.volts = f.parameter;
          break;
        case FaultAction::kClockLimit:
          injected.kind = InjectedFault::kClockLimit;
          injected.clockLimitKhz = static_cast<std::uint32_t>(f.parameter);
          break;
        case FaultAction::kItmOverflow: probe->InjectTraceBytes({0x70}); break;
        case FaultAction::kSwoGarbage: probe->InjectTraceBytes({0xA5, 0x3C, 0xFF, 0x5A, 0x81}); break;
        // Returns at once, so the command is not executed and conditions from the same match are
        // not switched on.
        case FaultAction::kProbeUnplug: probe->SetPlugged(false); return 0;
        case FaultAction::kProbeReplug:
          // Going through both states ends the current plug-in, so handles opened before must be
          // closed and the probe opened again.
          probe->SetPlugged(false);
          probe->SetPlugged(true);
          return 0;
        case FaultAction::kPowerCycle:
          if (board) board->PowerCycle();
          break;
        case FaultAction::kWatchdogExpire:
          if (board) board->SetFault(BoardFault::kWatchdogExpire, true);
          break;
        default: break;
      }
    }
    ApplyConditions(fired, boardName, true);
  }
  const int result = probe->Execute(rawBlock, timeoutMs, injected);
  if (!fired.empty()) ApplyConditions(fired, boardName, false);
  return result;
}

std::shared_ptr<SimProbe> Simulator::FindProbe(const std::string &name) {
  std::lock_guard lock(mutex_);
  for (const auto &probe : probes_)
    if (probe->Options().name == name) return probe;
  return nullptr;
}

std::shared_ptr<Board> Simulator::FindBoard(const std::string &name) {
  std::lock_guard lock(mutex_);
  auto it = boards_.find(name);
  return it == boards_.end() ? nullptr : it->second;
}

// The server becomes a member only after a successful start; on failure the simulator goes on
// without a control channel.
void Simulator::StartControlServer(const std::filesystem::path &folder) {
  auto server = std::make_unique<ControlServer>();
  ControlServerOptions options;
  options.folder = folder;
  std::string error;
  // The tool shows the reply's text; errors travel with the server's error prefix.
  const bool started = server->Start(
      options,
      [this](const std::string &request) {
        std::string reply = Control(request);
        // "ERROR " is six characters and is swapped for the prefix, while "OK" with its separator
        // is three and is dropped. "OK done" becomes "done", and a bare "OK" gives an empty reply.
        if (reply.rfind("ERROR ", 0) == 0) return std::string(kControlErrorPrefix) + reply.substr(6);
        if (reply.rfind("OK\n", 0) == 0) return reply.substr(3);
        if (reply.rfind("OK ", 0) == 0) return reply.substr(3);
        return std::string();
      },
      error);
  if (!started) {
    SimLog::Global().Error("control channel not available: " + error);
    return;
  }
  SimLog::Global().Writef("control channel at %s", server->SocketPath().c_str());
  std::lock_guard lock(mutex_);
  server_ = std::move(server);
}

Simulator &Simulator::Instance() {
  // Never destroyed: driver calls may come from other threads while the process exits.
  static Simulator *instance = [] {
    auto *s = new Simulator;
    SimConfig config;
    std::string error;
    if (LoadSimConfig(LibraryFolder(), config, error)) {
      std::string ignored;
      // The log is opened before Setup so that problems found while making boards reach it.
      if (!config.simulator.trace.empty()) SimLog::Global().Open(config.simulator.trace, ignored);
      SimLog::Global().Writef("simulator started from %s", config.source.c_str());
      s->Setup(config);
      // The simulator lives as long as the process; its boards' memories are stored at exit.
      std::atexit([] { Simulator::Instance().SaveBoards(); });
      if (config.simulator.controlSocket) s->StartControlServer(config.simulator.controlFolder);
    } else {
      ReportSimConfigError(config, error);
      // A bad configuration leaves a working simulator with no probes, so callers find nothing to
      // open instead of a half-built set-up.
      s->Setup(SimConfig{});
    }
    return s;
  }();
  return *instance;
}

}  // namespace sim
