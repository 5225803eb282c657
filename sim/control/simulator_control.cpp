// The control vocabulary carried out on the simulator's probes and boards, and its status texts.
#include <cstdio>
#include <sstream>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "sim/board/device_model.h"
#include "sim/control/control_command.h"
#include "sim/control/sim_log.h"
#include "sim/control/simulator.h"
#include "sim/control/value_text.h"
#include "sim/probe/probe_firmware.h"

namespace sim {

namespace {

// A reply's first line is the verdict and any payload starts on the next one, so Ok("2 removed")
// gives "OK\n2 removed". An empty payload gives a bare "OK" with no trailing newline.
std::string Ok(const std::string &more = {}) { return more.empty() ? "OK" : "OK\n" + more; }
std::string Error(const std::string &why) { return "ERROR " + why; }

}  // namespace

// An unknown name gives an empty string instead of an error text; the kBoard command relies on
// that to tell a missing board from a real status line.
std::string Simulator::BoardStatus(const std::string &name) {
  std::shared_ptr<Board> board = FindBoard(name);
  if (!board) return {};
  const Board::Status s = board->GetStatus();
  char text[256];
  std::snprintf(text, sizeof text, "board %s device 0x%03X voltage %.2f cores %s resets %llu instructions %llu",
                name.c_str(), board->DeviceId(), board->Voltage(), s.coreStates.c_str(),
                static_cast<unsigned long long>(s.resets), static_cast<unsigned long long>(s.instructions));
  return text;
}

// Builds one line per probe, then one per board. The probe pointers and board names are copied
// under mutex_ and the text is made after its release, so a slow query on a probe or board does
// not hold up the registry.
std::string Simulator::Status() {
  std::vector<std::shared_ptr<SimProbe>> probes;
  std::vector<std::string> boardNames;
  {
    std::lock_guard lock(mutex_);
    probes = probes_;
    for (const auto &[name, board] : boards_) boardNames.push_back(name);
  }
  std::ostringstream out;
  for (const auto &p : probes) {
    const ProbeOptions &o = p->Options();
    std::shared_ptr<Board> board = p->AttachedBoard();
    // The board's registered name is found by comparing pointers with the registry, not by asking
    // the probe. A probe with no board, or with a board that is no longer registered under any of
    // the copied names, therefore prints "none".
    std::string boardName = "none";
    for (const std::string &name : boardNames)
      if (board && FindBoard(name) == board) boardName = name;
    out << "probe " << o.name << " serial " << o.serial << " firmware " << FirmwareText(p->Firmware()) << " product "
        << Hex(o.productId, 4) << " " << (p->Plugged() ? "plugged" : "unplugged") << " mode " << p->Mode() << " board "
        << boardName << "\n";
  }
  for (const std::string &name : boardNames) out << BoardStatus(name) << "\n";
  std::string text = out.str();
  // Each line above ends in a newline, so the last one is dropped to leave clean text for Ok. With
  // neither probes nor boards the text is empty, and pop_back on an empty string would be
  // undefined.
  if (!text.empty()) text.pop_back();
  return text;
}

// Parses one command line, logs it and carries it out, turning every outcome into text that starts
// with OK or ERROR. A line that fails to parse is answered before the log call, so it leaves no
// "control:" entry.
std::string Simulator::Control(const std::string &line) {
  ControlCommand c;
  std::string error;
  if (!ParseControlCommand(line, c, error)) return Error(error);
  SimLog::Global().Writef("control: %s", line.c_str());

  // These look up by name when called, so a command that names no probe or board pays for no
  // search, and each case decides which missing name is an error.
  auto probe = [&]() { return FindProbe(c.probe); };
  auto board = [&]() { return FindBoard(c.board); };
  switch (c.verb) {
    case ControlVerb::kProbePlug:
    case ControlVerb::kProbeUnplug: {
      auto p = probe();
      if (!p) return Error("no probe " + c.probe);
      p->SetPlugged(c.verb == ControlVerb::kProbePlug);
      return Ok();
    }
    case ControlVerb::kProbeUpgrade: {
      auto p = probe();
      if (!p) return Error("no probe " + c.probe);
      ProbeFirmware installed;
      // NewestFirmware picks the target version by product id, and Upgrade itself refuses an
      // unplugged or open probe, so this case just turns its result into words.
      switch (p->Upgrade(NewestFirmware(p->Options().productId), installed)) {
        case SimProbe::UpgradeResult::kUnplugged: return Error("probe " + c.probe + " is unplugged");
        case SimProbe::UpgradeResult::kInUse:
          return Error("probe " + c.probe + " is in use (a program has it open: disconnect it first)");
        case SimProbe::UpgradeResult::kDone: break;
      }
      // Reports the version the probe has now. That is its old one when it was already newer than
      // the simulator's newest for that product.
      return Ok("probe " + c.probe + " firmware " + FirmwareText(installed));
    }
    case ControlVerb::kProbeAdd: {
      if (FindProbe(c.newProbe.name)) return Error("a probe " + c.newProbe.name + " exists already");
      // The new probe gets its strictness and its board before it enters probes_, so nobody who
      // finds it there sees it half set up. A board name that FindBoard does not know is no error:
      // the probe is added with nothing attached.
      auto p = std::make_shared<SimProbe>(c.newProbe);
      p->SetStrict(config_.simulator.strict);
      if (auto b = FindBoard(c.newProbe.board)) p->AttachBoard(b);
      std::lock_guard lock(mutex_);
      probes_.push_back(std::move(p));
      // Runs under the same lock as the push_back, so readers that take mutex_ do not see the list
      // unsorted.
      SortProbes();
      return Ok();
    }
    case ControlVerb::kProbeRemove: {
      auto p = probe();
      if (!p) return Error("no probe " + c.probe);
      // Unplugging comes before the erase because others may still hold a shared_ptr to this
      // probe. Their handles end and the board leaves debug even though the object lives on.
      p->SetPlugged(false);
      std::lock_guard lock(mutex_);
      probes_.erase(std::remove(probes_.begin(), probes_.end(), p), probes_.end());
      return Ok();
    }
    case ControlVerb::kBoardAttach: {
      auto p = probe();
      auto b = board();
      if (!p) return Error("no probe " + c.probe);
      if (!b) return Error("no board " + c.board);
      p->AttachBoard(b);
      return Ok();
    }
    case ControlVerb::kBoardDetach: {
      auto p = probe();
      if (!p) return Error("no probe " + c.probe);
      p->AttachBoard(nullptr);
      return Ok();
    }
    case ControlVerb::kBoardSwap: {
      // The stored configuration is copied out under the lock and the command's keys are applied
      // to the copy. A bad key or a failed check returns before ReplaceBoard, so the existing
      // board stays as it was.
      BoardConfig config;
      {
        std::lock_guard lock(mutex_);
        auto it = boardConfigs_.find(c.board);
        if (it == boardConfigs_.end()) return Error("no board " + c.board);
        config = it->second;
      }
      for (const auto &[key, value] : c.boardKeys)
        if (!ApplyBoardKey(config, key, value, error)) return Error(error);
      std::string badKey;
      // Checked once after all keys are in, so keys that are only valid together can be given in
      // any order. The offending key's name is not reported separately; the reply carries the
      // error text.
      if (!CheckBoardConfig(config, badKey, error)) return Error(error);
      ReplaceBoard(c.board, config, false);
      return Ok();
    }
    case ControlVerb::kPowerCycle: {
      auto b = board();
      if (!b) return Error("no board " + c.board);
      b->PowerCycle();
      return Ok();
    }
    case ControlVerb::kFactoryReset: {
      // Uses the stored configuration unchanged, so the key and consistency checks of kBoardSwap
      // are not needed here.
      BoardConfig config;
      {
        std::lock_guard lock(mutex_);
        auto it = boardConfigs_.find(c.board);
        if (it == boardConfigs_.end()) return Error("no board " + c.board);
        config = it->second;
      }
      ReplaceBoard(c.board, config, true);
      return Ok();
    }
    case ControlVerb::kSet: {
      auto b = board();
      if (!b) return Error("no board " + c.board);
      switch (c.setting) {
        case BoardSetting::kVoltage: b->SetVoltage(c.value); break;
        // Any nonzero value turns the fault on and 0 turns it off.
        case BoardSetting::kExternalReset: b->SetFault(BoardFault::kExternalReset, c.value != 0); break;
        // The command word reaches the firmware through the board's RAM: 4 bytes, little-endian,
        // at the device's RAM base plus HW_DEMO_COMMAND_OFFSET. The base comes from the device
        // model, so a device without one is refused. The write can fail depending on the board's
        // present state, and that is reported instead of ignored.
        case BoardSetting::kFirmwareCommand: {
          const DeviceModel *model = FindDeviceModel(b->DeviceId());
          if (!model) return Error("no model of the board's device");
          std::uint8_t word[4];
          StoreLe32(word, static_cast<std::uint32_t>(c.value));
          std::uint32_t failedAt = 0;
          if (b->WriteMemory(0, model->ramBase + HW_DEMO_COMMAND_OFFSET, 4, word, 4, failedAt) != DebugResult::kOk)
            return Error("the board's RAM cannot be written now");
          break;
        }
      }
      return Ok();
    }
    case ControlVerb::kFaultAdd: {
      // The reply repeats the rule as it was parsed together with its id, which is the handle for
      // clearing it later.
      const int id = faults_.Add(c.fault);
      return Ok("fault " + std::to_string(id) + " " + FormatFaultRule(c.fault));
    }
    // Removing a rule does not by itself undo a condition it has already put on a board. So each
    // removed rule whose action is a condition with a board fault also has that fault switched off
    // on the boards it matched; other kinds leave nothing to undo here.
    case ControlVerb::kFaultClear: {
      const auto removed = faults_.Clear(c.faultId);
      for (const auto &r : removed) {
        const FaultActionInfo &info = InfoOf(r.rule.action);
        if (info.kind != FaultKind::kCondition || !info.hasBoardFault) continue;
        // Boards are collected under mutex_ and changed after its release. An empty board name in
        // the rule stands for every board, so all of them are gathered.
        std::vector<std::shared_ptr<Board>> boards;
        {
          std::lock_guard lock(mutex_);
          for (const auto &[name, b] : boards_)
            if (r.rule.match.board.empty() || r.rule.match.board == name) boards.push_back(b);
        }
        for (const auto &b : boards) b->SetFault(info.boardFault, false, static_cast<int>(r.rule.parameter));
      }
      return Ok(std::to_string(removed.size()) + " removed");
    }
    case ControlVerb::kFaults: {
      std::string text;
      // "fired" is the rule's own count, printed beside the id so that a user can see whether a
      // rule has taken effect.
      for (const auto &r : faults_.Rules())
        text += "fault " + std::to_string(r.id) + " " + FormatFaultRule(r.rule) + " fired " + std::to_string(r.fired) +
                "\n";
      if (!text.empty()) text.pop_back();
      return Ok(text);
    }
    case ControlVerb::kStatus: return Ok(Status());
    case ControlVerb::kCounters: {
      // Works on a copy of the probe list, so each probe's mutex is taken without holding the
      // registry's.
      const std::vector<std::shared_ptr<SimProbe>> probes = Probes();
      std::string text;
      for (const auto &p : probes)
        for (const auto &[name, count] : p->Counters())
          text += p->Options().name + " " + name + " " + std::to_string(count) + "\n";
      if (!text.empty()) text.pop_back();
      return Ok(text);
    }
    case ControlVerb::kLastCommands: {
      const std::vector<std::shared_ptr<SimProbe>> probes = Probes();
      std::string text;
      for (const auto &p : probes)
        for (const std::string &l : p->LastCommands(c.count)) text += p->Options().name + ": " + l + "\n";
      if (!text.empty()) text.pop_back();
      return Ok(text);
    }
    case ControlVerb::kViolations: {
      // Violations takes the probe's mutex while mutex_ is held. The lock order is therefore
      // simulator first, probe second, and code that holds a probe's mutex must not wait for this
      // one.
      std::uint64_t total = 0;
      std::lock_guard lock(mutex_);
      for (const auto &p : probes_) total += p->Violations();
      return "OK " + std::to_string(total);
    }
    case ControlVerb::kBoard: {
      std::string text = BoardStatus(c.board);
      if (text.empty()) return Error("no board " + c.board);
      // The options in words: the protection level and each option word as loaded and as written.
      const Board::Status status = FindBoard(c.board)->GetStatus();
      text += "\noptions level " + std::to_string(status.protectionLevel);
      for (const std::string &word : status.optionWords) text += "\noption " + word;
      return Ok(text);
    }
    case ControlVerb::kHelp: return Ok(kControlHelp);
  }
  // The switch has no default, which lets a compiler warn about a verb without a case; this line
  // answers a verb that no case returned for.
  return Error("unhandled command");
}

}  // namespace sim
