/*
 * Reads one control line into a ControlCommand and applies a board swap to a stored configuration.
 * ParseControlCommand splits the line into words, finds the verb in kVerbs, then checks the number
 * of words and each argument for that verb. The command is built in a local and moved to the
 * caller only when everything held. A board swap takes two stages: the parser tries the keys on a
 * scratch configuration, and ApplyBoardSwap applies the same keys to the real one.
 */
#include "sim/control/control_command.h"

#include "common/text_case.h"
#include "sim/board/device_model.h"
#include "sim/control/sim_config.h"
#include "sim/control/value_text.h"

namespace sim {

namespace {

struct VerbForm {
  const char *word;
  ControlVerb verb;
  const char *usage;
};

constexpr VerbForm kVerbs[] = {
    {"probe.plug", ControlVerb::kProbePlug, "probe.plug P"},
    {"probe.unplug", ControlVerb::kProbeUnplug, "probe.unplug P"},
    {"probe.add", ControlVerb::kProbeAdd, "probe.add NAME [key=value ...]"},
    {"probe.remove", ControlVerb::kProbeRemove, "probe.remove P"},
    {"probe.upgrade", ControlVerb::kProbeUpgrade, "probe.upgrade P"},
    {"board.attach", ControlVerb::kBoardAttach, "board.attach P B"},
    {"board.detach", ControlVerb::kBoardDetach, "board.detach P"},
    {"board.swap", ControlVerb::kBoardSwap, "board.swap B device=0xNNN [key=value ...]"},
    {"power_cycle", ControlVerb::kPowerCycle, "power_cycle B"},
    {"factory_reset", ControlVerb::kFactoryReset, "factory_reset B"},
    {"set", ControlVerb::kSet, "set B voltage|external_reset|firmware_cmd VALUE"},
    {"fault.add", ControlVerb::kFaultAdd, "fault.add <match> => <action> [count]"},
    {"fault.clear", ControlVerb::kFaultClear, "fault.clear [ID]"},
    {"faults", ControlVerb::kFaults, "faults"},
    {"status", ControlVerb::kStatus, "status"},
    {"counters", ControlVerb::kCounters, "counters"},
    {"last_commands", ControlVerb::kLastCommands, "last_commands [N]"},
    {"violations", ControlVerb::kViolations, "violations"},
    {"board", ControlVerb::kBoard, "board B"},
    {"help", ControlVerb::kHelp, "help"},
};

// Returns false in each case, so that a caller can set the message and fail in one statement.
bool Usage(const VerbForm &form, std::string &error) {
  error = std::string("usage: ") + form.usage;
  return false;
}

bool Name(std::string_view word, const char *what, std::string &out, std::string &error) {
  if (!IsName(word)) {
    error = std::string("bad ") + what + " name '" + std::string(word) + "'";
    return false;
  }
  out = std::string(word);
  return true;
}

// key=value words, keys in lower case.
bool KeyValues(const std::vector<std::string_view> &words, std::size_t from,
               std::vector<std::pair<std::string, std::string>> &out, std::string &error) {
  for (std::size_t i = from; i < words.size(); ++i) {
    // The split is at the first '=', so a value may hold others: a=b=c gives the key a and the
    // value b=c. An empty value passes, an empty key does not.
    const std::size_t equals = words[i].find('=');
    if (equals == std::string_view::npos || equals == 0) {
      error = "expected key=value, found '" + std::string(words[i]) + "'";
      return false;
    }
    // Order and repeated keys are kept, so the callers apply a repeated key once for each time it
    // was given.
    out.emplace_back(LowerCase(words[i].substr(0, equals)), std::string(words[i].substr(equals + 1)));
  }
  return true;
}

}  // namespace

bool ParseControlCommand(std::string_view line, ControlCommand &out, std::string &error) {
  // Trimming puts the verb at offset 0, which the fault.add case relies on when it cuts the verb
  // off by its length.
  line = Trim(line);
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) {
    error = "empty command (try help)";
    return false;
  }
  const VerbForm *form = nullptr;
  // Whole words are compared, so "board" does not select board.swap although one begins with the
  // other.
  for (const VerbForm &candidate : kVerbs)
    if (EqualsNoCase(words[0], candidate.word)) form = &candidate;
  if (!form) {
    error = "unknown command '" + std::string(words[0]) + "' (try help)";
    return false;
  }
  ControlCommand c;
  c.verb = form->verb;
  const std::size_t n = words.size();
  switch (form->verb) {
    case ControlVerb::kProbePlug:
    case ControlVerb::kProbeUnplug:
    case ControlVerb::kProbeRemove:
    case ControlVerb::kProbeUpgrade:
    case ControlVerb::kBoardDetach:
      if (n != 2) return Usage(*form, error);
      if (!Name(words[1], "probe", c.probe, error)) return false;
      break;
    case ControlVerb::kPowerCycle:
    case ControlVerb::kFactoryReset:
    case ControlVerb::kBoard:
      if (n != 2) return Usage(*form, error);
      if (!Name(words[1], "board", c.board, error)) return false;
      break;
    case ControlVerb::kBoardAttach:
      if (n != 3) return Usage(*form, error);
      if (!Name(words[1], "probe", c.probe, error) || !Name(words[2], "board", c.board, error)) return false;
      break;
    case ControlVerb::kProbeAdd: {
      if (n < 2) return Usage(*form, error);
      if (!Name(words[1], "probe", c.probe, error)) return false;
      // Name, serial and board are set before the keys are applied, so that a serial= or board=
      // key replaces what is set here.
      c.newProbe.name = c.probe;
      c.newProbe.serial = DefaultSerial(c.probe);
      c.newProbe.board.clear();
      std::vector<std::pair<std::string, std::string>> keys;
      if (!KeyValues(words, 2, keys, error)) return false;
      for (const auto &[key, value] : keys)
        if (!ApplyProbeKey(c.newProbe, key, value, error)) return false;
      break;
    }
    case ControlVerb::kBoardSwap: {
      if (n < 3) return Usage(*form, error);
      if (!Name(words[1], "board", c.board, error)) return false;
      if (!KeyValues(words, 2, c.boardKeys, error)) return false;
      // The scratch configuration only proves that each key and value is acceptable by itself; it
      // is dropped, and boardKeys carries the words on to ApplyBoardSwap. Comparing with "device"
      // is enough because KeyValues has put the keys in lower case.
      BoardConfig scratch;
      bool device = false;
      for (const auto &[key, value] : c.boardKeys) {
        if (!ApplyBoardKey(scratch, key, value, error)) return false;
        device = device || key == "device";
      }
      if (!device) return Usage(*form, error);
      break;
    }
    case ControlVerb::kSet: {
      if (n != 4) return Usage(*form, error);
      if (!Name(words[1], "board", c.board, error)) return false;
      const std::string key = LowerCase(words[2]);
      const std::string_view value = words[3];
      if (key == "voltage") {
        c.setting = BoardSetting::kVoltage;
        if (!ParseDecimal(value, c.value) || c.value > 5.5) {
          error = "bad voltage '" + std::string(value) + "' (expected 0 to 5.5)";
          return false;
        }
      } else if (key == "external_reset") {
        c.setting = BoardSetting::kExternalReset;
        bool on = false;
        if (!ParseSwitch(value, on)) {
          error = "bad value '" + std::string(value) + "' for external_reset (expected 0 or 1)";
          return false;
        }
        c.value = on ? 1 : 0;
      } else if (key == "firmware_cmd") {
        c.setting = BoardSetting::kFirmwareCommand;
        std::uint64_t word = 0;
        if (!ParseUnsigned(value, 0xFFFFFFFFu, word)) {
          error = "bad value '" + std::string(value) + "' for firmware_cmd (expected a 32-bit number)";
          return false;
        }
        // A double holds each 32-bit integer exactly, so the command word survives being kept in
        // the field that also carries volts.
        c.value = static_cast<double>(word);
      } else {
        error = "unknown setting '" + std::string(words[2]) + "' (expected voltage, external_reset or firmware_cmd)";
        return false;
      }
      break;
    }
    case ControlVerb::kFaultAdd:
      // The rule is cut from the line instead of being rebuilt from words, so its blanks arrive as
      // typed: "fault.add cmd:F2 07 => usb_error" passes on "cmd:F2 07 => usb_error".
      if (!ParseFaultRuleText(Trim(line.substr(words[0].size())), c.fault, error)) return false;
      break;
    case ControlVerb::kFaultClear:
      if (n > 2) return Usage(*form, error);
      if (n == 2) {
        std::uint64_t id = 0;
        // Zero is refused because a faultId of 0, the value left when no ID is given, means every
        // rule. The upper limit keeps the number within an int.
        if (!ParseUnsigned(words[1], 0x7FFFFFFF, id) || id == 0) {
          error = "bad fault id '" + std::string(words[1]) + "' (the faults command lists them)";
          return false;
        }
        c.faultId = static_cast<int>(id);
      }
      break;
    case ControlVerb::kLastCommands:
      if (n > 2) return Usage(*form, error);
      // The default is set before the optional word is read, so "last_commands" alone asks for 20
      // and "last_commands 5" for 5.
      c.count = kDefaultLastCommands;
      if (n == 2) {
        std::uint64_t count = 0;
        if (!ParseUnsigned(words[1], kMaxLastCommands, count) || count == 0) {
          error = "bad count '" + std::string(words[1]) + "' (expected 1 to " + std::to_string(kMaxLastCommands) + ")";
          return false;
        }
        c.count = static_cast<std::uint32_t>(count);
      }
      break;
    case ControlVerb::kFaults:
    case ControlVerb::kStatus:
    case ControlVerb::kCounters:
    case ControlVerb::kViolations:
    case ControlVerb::kHelp:
      if (n != 1) return Usage(*form, error);
      break;
  }
  out = std::move(c);
  return true;
}

// Works on a copy and replaces board only after the keys were applied and the result was checked,
// so a refused swap leaves the old configuration as it was.
bool ApplyBoardSwap(const ControlCommand &command, BoardConfig &board, std::string &error) {
  BoardConfig swapped = board;
  BoardOptions &o = swapped.options;
  // The resets have to come before the keys, or they would wipe what the command gave. A swap
  // without a flash size thus gets the default flashKb and not the old board's.
  const BoardOptions fresh;
  // What belongs to the device goes back to the model's own unless the command says otherwise.
  o.revision = fresh.revision;
  o.idLocation = fresh.idLocation;
  o.core = fresh.core;
  o.dualCore = fresh.dualCore;
  o.flashKb = fresh.flashKb;
  o.factoryWords.clear();
  for (const auto &[key, value] : command.boardKeys)
    if (!ApplyBoardKey(swapped, key, value, error)) return false;
  std::string badKey;
  // This checks the new keys together with the settings kept from the old board, a combination the
  // parser could not see with its scratch configuration.
  if (!CheckBoardConfig(swapped, badKey, error)) return false;
  board = std::move(swapped);
  return true;
}

}  // namespace sim
