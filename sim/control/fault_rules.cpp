/*
 * Holds the catalogue of fault actions, the parsers and formatters for fault rules, and the
 * matcher that decides which rules fire. ParseFaultRuleText splits a rule at "=>", hands the parts
 * to the match, action and count parsers, and has CheckFaultRule test match and action together.
 * Rules given to FaultMatcher::Add are tested by Match against each subject, counted, and removed
 * when used up. The catalogue rows steer parsing, checking, matching and formatting alike. One
 * mutex guards the rules, and an atomic copy of their number lets Match return without locking
 * when there are none.
 */
#include "sim/control/fault_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/text_case.h"
#include "sim/board/hw_xmem.h"
#include "sim/control/value_text.h"

namespace sim {

namespace {

using A = FaultAction;
using K = FaultKind;
using E = FaultEvent;
using P = FaultParameter;

// Rows are looked up by action or by name, not by position, except that InfoOf falls back to the
// first one. The flag before the last column is true on rows with a board fault of their own. The
// other rows carry kNoTarget there, which is also the real value of no_target, so the last column
// alone cannot tell the two apart.
const std::vector<FaultActionInfo> &Catalogue() {
  // Never destroyed: driver calls may still match faults while the process exits.
  static const std::vector<FaultActionInfo> &catalogue = *new std::vector<FaultActionInfo>{
      {A::kUsbError, "usb_error", K::kAnswer, E::kCommand, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kUsbHang, "usb_hang", K::kAnswer, E::kCommand, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kStatus, "status", K::kAnswer, E::kCommand, P::kStatusWord, false, {}, false, BoardFault::kNoTarget},
      {A::kNoTarget, "no_target", K::kCondition, E::kCommand, P::kNone, false, {}, true, BoardFault::kNoTarget},
      {A::kExternalReset,
       "external_reset",
       K::kCondition,
       E::kCommand,
       P::kNone,
       false,
       {},
       true,
       BoardFault::kExternalReset},
      {A::kLockupAfterReset,
       "lockup_after_reset",
       K::kCondition,
       E::kCommand,
       P::kNone,
       false,
       {},
       true,
       BoardFault::kLockupAfterReset},
      {A::kLockupStuck,
       "lockup_stuck",
       K::kCondition,
       E::kCommand,
       P::kNone,
       false,
       {},
       true,
       BoardFault::kLockupStuck},
      {A::kHaltIgnored,
       "halt_ignored",
       K::kCondition,
       E::kCommand,
       P::kNone,
       false,
       {},
       true,
       BoardFault::kHaltIgnored},
      {A::kResetIgnored,
       "reset_ignored",
       K::kCondition,
       E::kCommand,
       P::kNone,
       false,
       {},
       true,
       BoardFault::kResetIgnored},
      {A::kCoreRegVerify,
       "core_reg_verify",
       K::kCondition,
       E::kCommand,
       P::kRegister,
       true,
       {},
       true,
       BoardFault::kCoreRegVerify},
      {A::kWatchdogExpire,
       "watchdog_expire",
       K::kHappening,
       E::kCommand,
       P::kNone,
       false,
       {},
       true,
       BoardFault::kWatchdogExpire},
      {A::kProbeUnplug, "probe_unplug", K::kHappening, E::kCommand, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kProbeReplug, "probe_replug", K::kHappening, E::kCommand, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kOpenFail, "open_fail", K::kAnswer, E::kOpen, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kOpenExclFail,
       "open_excl_fail",
       K::kAnswer,
       E::kOpenExclusive,
       P::kNone,
       false,
       {},
       false,
       BoardFault::kNoTarget},
      {A::kCloseFail, "close_fail", K::kAnswer, E::kClose, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kDevinfoFail, "devinfo_fail", K::kAnswer, E::kDeviceInfo, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kVersionFail,
       "version_fail",
       K::kAnswer,
       E::kCommand,
       P::kNone,
       false,
       {0xF1, 0x80},
       false,
       BoardFault::kNoTarget},
      {A::kVoltageUnmeasurable,
       "voltage_unmeasurable",
       K::kAnswer,
       E::kCommand,
       P::kNone,
       false,
       {0xF7},
       false,
       BoardFault::kNoTarget},
      {A::kVoltage, "voltage", K::kAnswer, E::kCommand, P::kVolts, false, {0xF7}, false, BoardFault::kNoTarget},
      {A::kTraceCountOver,
       "trace_count_over",
       K::kAnswer,
       E::kCommand,
       P::kNone,
       false,
       {0xF2, 0x42},
       false,
       BoardFault::kNoTarget},
      {A::kItmOverflow, "itm_overflow", K::kHappening, E::kCommand, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kSwoGarbage, "swo_garbage", K::kHappening, E::kCommand, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kClockLimit, "clock_limit", K::kCondition, E::kCommand, P::kKhz, false, {}, false, BoardFault::kNoTarget},
      {A::kPowerCycle, "power_cycle", K::kHappening, E::kCommand, P::kNone, false, {}, false, BoardFault::kNoTarget},
      {A::kBusyStuck,
       "busy_stuck",
       K::kCondition,
       E::kCommand,
       P::kFlashOperation,
       true,
       {},
       true,
       BoardFault::kFlashBusyStuck},
      {A::kProgramError,
       "program_error",
       K::kCondition,
       E::kCommand,
       P::kAddress,
       false,
       {},
       true,
       BoardFault::kFlashProgramError},
      {A::kEraseError,
       "erase_error",
       K::kCondition,
       E::kCommand,
       P::kSector,
       false,
       {},
       true,
       BoardFault::kFlashEraseError},
      {A::kWeakCell, "weak_cell", K::kCondition, E::kCommand, P::kAddress, false, {}, true, BoardFault::kFlashWeakCell},
      {A::kExtProgramError, "ext_program_error", K::kCondition, E::kCommand, P::kExternalMemory, true, {}, true,
       BoardFault::kExternalProgramError},
      {A::kExtEraseError, "ext_erase_error", K::kCondition, E::kCommand, P::kExternalMemory, true, {}, true,
       BoardFault::kExternalEraseError},
      {A::kExtBusyStuck, "ext_busy_stuck", K::kCondition, E::kCommand, P::kExternalMemory, true, {}, true,
       BoardFault::kExternalBusyStuck},
      {A::kExtNoAnswer, "ext_no_answer", K::kCondition, E::kCommand, P::kExternalMemory, true, {}, true,
       BoardFault::kExternalNoAnswer},
  };
  return catalogue;
}

// A longer cmd: list is refused, not cut short.
constexpr std::size_t kMaxCommandBytes = 16;
// This limit and the three after it are repeated as literals in the error texts of
// ParseFaultAction, so the two have to change together.
constexpr double kMaxVolts = 5.5;
constexpr int kMaxRegister = 33;
// Flash and OTP sit in the code region; the board takes the address as a plain int.
constexpr std::uint64_t kMaxFlashAddress = 0x1FFFFFFF;
constexpr std::uint64_t kMaxSector = 255;

// Accepts one or two hex digits with an optional 0x, for the bytes that follow cmd: as words of
// their own. After "cmd:F2" the words "07" and "0x7" qualify; "F207" does not, since a run of
// bytes is read only when attached to cmd: itself.
bool IsHexByte(std::string_view word) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.remove_prefix(2);
  // isxdigit is undefined for negative values other than EOF, which a plain char can hold, hence
  // the cast.
  return !word.empty() && word.size() <= 2 &&
         std::all_of(word.begin(), word.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Appends the hex bytes of one word ("F2", "0xF2" or "F207") to out.
bool AppendHexBytes(std::string_view word, std::vector<std::uint8_t> &out) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.remove_prefix(2);
  if (word.empty()) return false;
  // A single digit is a byte by itself, so "7" gives 07. Longer words must pair up: "F207" gives
  // F2 and 07, while "F20" is refused.
  if (word.size() > 2 && word.size() % 2) return false;
  for (std::size_t i = 0; i < word.size(); i += 2) {
    std::uint64_t value = 0;
    const std::string_view pair = word.substr(i, std::min<std::size_t>(2, word.size() - i));
    // Bytes from earlier pairs stay in out when a later pair is bad. ParseFaultMatch can accept
    // that because it drops its local match on failure.
    if (!std::all_of(pair.begin(), pair.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return false;
    if (!ParseUnsigned(std::string("0x") + std::string(pair), 0xFF, value)) return false;
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

// Words of a match text: blanks and commas separate.
std::vector<std::string_view> MatchWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (i < text.size()) {
    while (i < text.size() && separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !separator(text[i])) ++i;
    // The test drops the empty word that trailing separators would leave, so "F2, 07 " gives F2
    // and 07 and nothing else.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// An empty prefix fits any bytes, so a rule without cmd: and an action without an implied command
// restrict nothing. The size test must come first, because std::equal reads as many bytes as the
// prefix has.
bool StartsWith(const std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t> &prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Writes two upper-case digits for each byte with a blank between, a form that ParseFaultMatch
// reads back after cmd:.
std::string FormatBytes(const std::vector<std::uint8_t> &bytes) {
  std::string out;
  char text[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

// The texts complete the phrase "applies to ..." in CheckFaultRule, which asks only for events
// other than kCommand.
const char *EventText(FaultEvent event) {
  switch (event) {
    case FaultEvent::kOpen: return "opening a probe";
    case FaultEvent::kOpenExclusive: return "opening a probe exclusively";
    case FaultEvent::kClose: return "closing a probe";
    case FaultEvent::kDeviceInfo: return "reading a probe's device information";
    case FaultEvent::kCommand: break;
  }
  return "commands";
}

}  // namespace

std::span<const FaultActionInfo> FaultCatalogue() { return Catalogue(); }

const FaultActionInfo &InfoOf(FaultAction action) {
  for (const FaultActionInfo &info : Catalogue())
    if (info.action == action) return info;
  // Reached only for an action that has no row; the caller then gets the first row, usb_error, so
  // the reference refers to a real entry.
  return Catalogue().front();
}

// Takes the terms in any order and fills a local match, so out is untouched on failure. An empty
// text is accepted and gives a FaultMatch with its default values.
bool ParseFaultMatch(std::string_view text, FaultMatch &out, std::string &error) {
  FaultMatch match;
  // True while bare words may continue a cmd: list; the next word with a colon ends it. In "cmd:F2
  // 07 ap:0 08" the 07 is a command byte and the 08 is an unknown term.
  bool inCommand = false;
  // A repeated cmd:, nth: or ap: is noticed through these flags. For addr:, probe: and board: the
  // match itself shows that the term was already given.
  bool seenCommand = false, seenNth = false, seenAp = false;
  for (std::string_view word : MatchWords(text)) {
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) {
      if (inCommand && IsHexByte(word)) {
        if (!AppendHexBytes(word, match.command) || match.command.size() > kMaxCommandBytes) {
          error = "bad command bytes in the fault match";
          return false;
        }
        continue;
      }
      error =
          "unknown fault match term '" + std::string(word) + "' (expected cmd:, addr:, ap:, nth:, probe: or board:)";
      return false;
    }
    inCommand = false;
    const std::string key = LowerCase(word.substr(0, colon));
    const std::string_view value = word.substr(colon + 1);
    if (key == "cmd") {
      if (seenCommand) {
        error = "cmd: appears twice in the fault match";
        return false;
      }
      seenCommand = inCommand = true;
      if (value.empty()) continue;  // the bytes follow as words of their own
      if (!AppendHexBytes(value, match.command) || match.command.size() > kMaxCommandBytes) {
        error = "bad command bytes '" + std::string(value) + "' in the fault match (expected hex bytes such as F2 07)";
        return false;
      }
    } else if (key == "addr") {
      if (match.hasAddress) {
        error = "addr: appears twice in the fault match";
        return false;
      }
      const std::size_t dash = value.find('-');
      std::uint64_t low = 0, high = 0;
      bool ok = false;
      // A single address becomes a range of one, with low and high equal. Both ends of a range
      // belong to it, so equal ends are valid and only a high below the low is refused.
      if (dash == std::string_view::npos) {
        ok = ParseUnsigned(value, 0xFFFFFFFFu, low);
        high = low;
      } else {
        ok = ParseUnsigned(value.substr(0, dash), 0xFFFFFFFFu, low) &&
             ParseUnsigned(value.substr(dash + 1), 0xFFFFFFFFu, high);
      }
      if (!ok || high < low) {
        error = "bad address range '" + std::string(value) + "' in the fault match (expected addr:0xLOW-0xHIGH)";
        return false;
      }
      match.hasAddress = true;
      match.addressLow = static_cast<std::uint32_t>(low);
      match.addressHigh = static_cast<std::uint32_t>(high);
    } else if (key == "ap") {
      std::uint64_t ap = 0;
      if (seenAp || !ParseUnsigned(value, 255, ap)) {
        error = "bad access port '" + std::string(value) + "' in the fault match (expected ap:0 to ap:255, once)";
        return false;
      }
      seenAp = true;
      match.accessPort = static_cast<int>(ap);
    } else if (key == "nth") {
      std::uint64_t nth = 0;
      // Match raises its counter before comparing it with nth, so the first occurrence is number 1
      // and 0 would name none.
      if (seenNth || !ParseUnsigned(value, 0xFFFFFFFFu, nth) || nth == 0) {
        error = "bad occurrence '" + std::string(value) + "' in the fault match (expected nth:1 or more, once)";
        return false;
      }
      seenNth = true;
      match.nth = static_cast<std::uint32_t>(nth);
    } else if (key == "probe" || key == "board") {
      std::string &name = key == "probe" ? match.probe : match.board;
      if (!name.empty() || !IsName(value)) {
        error = "bad " + key + " name '" + std::string(value) + "' in the fault match";
        return false;
      }
      name = std::string(value);
    } else {
      error =
          "unknown fault match term '" + std::string(word) + "' (expected cmd:, addr:, ap:, nth:, probe: or board:)";
      return false;
    }
  }
  // This can be tested only after the loop, since the bytes may follow "cmd:" as separate words.
  if (seenCommand && match.command.empty()) {
    error = "cmd: without command bytes in the fault match";
    return false;
  }
  out = std::move(match);
  return true;
}

// Looks the name up in the catalogue, then reads the parameter in the way the row's parameter kind
// asks for. On failure the rule is not changed.
bool ParseFaultAction(std::string_view text, FaultRule &rule, std::string &error) {
  text = Trim(text);
  // The parameter may follow ':' or '='. With neither, split is npos and substr takes the whole
  // text as the name.
  std::size_t split = text.find_first_of(":=");
  const std::string name = LowerCase(Trim(text.substr(0, split)));
  const std::string_view value = split == std::string_view::npos ? std::string_view() : Trim(text.substr(split + 1));
  const FaultActionInfo *info = nullptr;
  for (const FaultActionInfo &candidate : Catalogue())
    if (name == candidate.name) info = &candidate;
  if (!info) {
    std::string known;
    for (const FaultActionInfo &candidate : Catalogue())
      known += (known.empty() ? "" : ", ") + std::string(candidate.name);
    error = "unknown fault action '" + std::string(text) + "' (known: " + known + ")";
    return false;
  }
  // A separator with nothing after it still counts as a parameter, so "usb_error:" is refused
  // while "usb_error" is accepted.
  const bool given = split != std::string_view::npos;
  if (info->parameter == FaultParameter::kNone && given) {
    error = "the fault action " + name + " takes no parameter";
    return false;
  }
  // The last branch of the text stands for kHz. Registers, flash operations and external memories
  // do not get here, because their rows mark the parameter as optional; a new required kind needs
  // a branch of its own.
  if (info->parameter != FaultParameter::kNone && !given && !info->parameterOptional) {
    error = "the fault action " + name + " needs a parameter (" + name + ":" +
            (info->parameter == FaultParameter::kStatusWord ? "0xNN"
             : info->parameter == FaultParameter::kVolts    ? "V"
             : info->parameter == FaultParameter::kAddress  ? "0xADDRESS"
             : info->parameter == FaultParameter::kSector   ? "SECTOR"
                                                            : "kHz") +
            ")";
    return false;
  }
  // All kinds share one double. The largest integer accepted below, 0x1FFFFFFF, needs 29 bits, so
  // none loses precision.
  double parameter = 0;
  std::uint64_t number = 0;
  switch (info->parameter) {
    case FaultParameter::kNone: break;
    case FaultParameter::kStatusWord:
      if (!ParseUnsigned(value, 0xFFFF, number)) {
        error = "bad status word '" + std::string(value) + "' (expected 0x00 to 0xFFFF)";
        return false;
      }
      parameter = static_cast<double>(number);
      break;
    case FaultParameter::kRegister:
      // Minus one marks a missing register number, because 0 is a valid one. FormatFaultAction
      // prints no parameter for a negative value.
      parameter = -1;
      if (given && !ParseUnsigned(value, kMaxRegister, number)) {
        error = "bad core register '" + std::string(value) + "' (expected 0 to 33)";
        return false;
      }
      if (given) parameter = static_cast<double>(number);
      break;
    case FaultParameter::kVolts:
      if (!ParseDecimal(value, parameter) || parameter > kMaxVolts) {
        error = "bad voltage '" + std::string(value) + "' (expected 0 to 5.5)";
        return false;
      }
      break;
    case FaultParameter::kKhz:
      if (!ParseUnsigned(value, 1'000'000, number) || number == 0) {
        error = "bad clock limit '" + std::string(value) + "' (expected kHz, 1 or more)";
        return false;
      }
      parameter = static_cast<double>(number);
      break;
    case FaultParameter::kAddress:
      if (!ParseUnsigned(value, kMaxFlashAddress, number)) {
        error = "bad flash address '" + std::string(value) + "' (expected 0x00000000 to 0x1FFFFFFF)";
        return false;
      }
      parameter = static_cast<double>(number);
      break;
    case FaultParameter::kFlashOperation:
      if (!given) break;  // every operation
      // FormatFaultAction turns 1, 2 and 3 back into these words, so both places must keep the
      // same numbers. A missing word leaves 0.
      if (EqualsNoCase(value, "program")) {
        parameter = 1;
      } else if (EqualsNoCase(value, "erase")) {
        parameter = 2;
      } else if (EqualsNoCase(value, "option")) {
        parameter = 3;
      } else {
        error = "bad flash operation '" + std::string(value) + "' (expected program, erase or option)";
        return false;
      }
      break;
    case FaultParameter::kExternalMemory: {
      parameter = -1;
      if (!given) break;  // every memory
      const XmemMemorySpec *spec = FindXmemMemory(value);
      if (!spec) {
        error = "bad external memory '" + std::string(value) + "' (expected NOR, SNOR, SDRAM, SFLASH or EEPROM)";
        return false;
      }
      // The device number also serves as the index into XmemMemorySpecs() when FormatFaultAction
      // looks up the name. Minus one, set above, stays outside that range.
      parameter = spec->device;
      break;
    }
    case FaultParameter::kSector:
      if (!ParseUnsigned(value, kMaxSector, number)) {
        error = "bad sector number '" + std::string(value) + "' (expected 0 to 255)";
        return false;
      }
      parameter = static_cast<double>(number);
      break;
  }
  // Only the action and the parameter are written, since ParseFaultRuleText fills the same rule in
  // steps and has already stored the match.
  rule.action = info->action;
  rule.parameter = parameter;
  return true;
}

bool ParseFaultCount(std::string_view text, std::uint32_t &out, std::string &error) {
  std::uint64_t count = 0;
  if (!ParseUnsigned(Trim(text), 0xFFFFFFFFu, count)) {
    error = "bad fault count '" + std::string(text) + "' (expected 0 for until cleared, or 1 or more)";
    return false;
  }
  out = static_cast<std::uint32_t>(count);
  return true;
}

// Catches pairs of match and action that are each well formed but do not go together, which
// neither parser can see alone.
bool CheckFaultRule(const FaultRule &rule, std::string &error) {
  const FaultActionInfo &info = InfoOf(rule.action);
  const FaultMatch &m = rule.match;
  // Match looks at the command, address and access port only for command events. On another event
  // these terms would be ignored without notice, so they are refused here.
  if (info.event != FaultEvent::kCommand && (!m.command.empty() || m.hasAddress || m.accessPort >= 0)) {
    error = std::string("the fault action ") + info.name + " applies to " + EventText(info.event) +
            ", so cmd:, addr: and ap: cannot hold for it";
    return false;
  }
  const std::vector<std::uint8_t> &implied = info.impliedCommand;
  if (!implied.empty() && !m.command.empty()) {
    // Only the common length is compared, because Match requires both prefixes and either may be
    // the longer. For version_fail, which implies F1 80, both cmd:F1 and cmd:F1 80 00 pass, while
    // cmd:F2 could not fire and is refused.
    const std::size_t n = std::min(implied.size(), m.command.size());
    if (!std::equal(implied.begin(), implied.begin() + static_cast<long>(n), m.command.begin())) {
      error = std::string("the fault action ") + info.name + " applies only to the command " + FormatBytes(implied);
      return false;
    }
  }
  if (!implied.empty() && (m.hasAddress || m.accessPort >= 0)) {
    error = std::string("the fault action ") + info.name + " applies to the command " + FormatBytes(implied) +
            ", which has no address or access port";
    return false;
  }
  return true;
}

// Reads a whole rule and writes out only when each part and the combination hold. "cmd:F2 07 =>
// status:0x10 3" gives the command bytes F2 07, the action status with parameter 16, and the count
// 3.
bool ParseFaultRuleText(std::string_view text, FaultRule &out, std::string &error) {
  const std::size_t arrow = text.find("=>");
  if (arrow == std::string_view::npos) {
    error = "a fault is written <match> => <action> [count]";
    return false;
  }
  FaultRule rule;
  if (!ParseFaultMatch(text.substr(0, arrow), rule.match, error)) return false;
  // The action and its parameter have to be one word: in "status: 0x10" the number would land in
  // the place of the count.
  const std::vector<std::string_view> words = SplitWords(text.substr(arrow + 2));
  if (words.empty() || words.size() > 2) {
    error = "a fault is written <match> => <action> [count]";
    return false;
  }
  if (!ParseFaultAction(words[0], rule, error)) return false;
  // Without a second word the count keeps the default value of FaultRule.
  if (words.size() == 2 && !ParseFaultCount(words[1], rule.count, error)) return false;
  if (!CheckFaultRule(rule, error)) return false;
  out = std::move(rule);
  return true;
}

std::string FormatFaultAction(const FaultRule &rule) {
  const FaultActionInfo &info = InfoOf(rule.action);
  std::string text = info.name;
  // Stays empty when an optional parameter was not given, so the name comes out alone.
  char value[32] = "";
  switch (info.parameter) {
    case FaultParameter::kNone: break;
    case FaultParameter::kStatusWord:
      std::snprintf(value, sizeof value, ":0x%02X", static_cast<unsigned>(rule.parameter));
      break;
    case FaultParameter::kRegister:
      if (rule.parameter >= 0) std::snprintf(value, sizeof value, ":%d", static_cast<int>(rule.parameter));
      break;
    // Two decimals are printed, so 3.333 shows as 3.33 and the text can be less exact than the
    // rule.
    case FaultParameter::kVolts: std::snprintf(value, sizeof value, ":%.2f", rule.parameter); break;
    case FaultParameter::kKhz:
    case FaultParameter::kSector:
      std::snprintf(value, sizeof value, ":%u", static_cast<unsigned>(rule.parameter));
      break;
    case FaultParameter::kAddress:
      std::snprintf(value, sizeof value, ":0x%08X", static_cast<unsigned>(rule.parameter));
      break;
    case FaultParameter::kExternalMemory:
      // The bounds test guards the table index below and lets the -1 of a missing memory name fall
      // through to the bare action name.
      if (rule.parameter >= 0 && rule.parameter < kXmemMemories) {
        return text + ":" + XmemMemorySpecs()[static_cast<unsigned>(rule.parameter)].name;
      }
      break;
    case FaultParameter::kFlashOperation:
      if (rule.parameter == 1) return text + ":program";
      if (rule.parameter == 2) return text + ":erase";
      if (rule.parameter == 3) return text + ":option";
      break;
  }
  return text + value;
}

// Joins the terms with single blanks in the order of the code below, not the order typed. A rule
// without restrictions starts directly with "=>", which ParseFaultRuleText also accepts.
std::string FormatFaultRule(const FaultRule &rule) {
  const FaultMatch &m = rule.match;
  std::string text;
  auto term = [&text](const std::string &t) {
    if (!text.empty()) text += ' ';
    text += t;
  };
  if (!m.command.empty()) term("cmd:" + FormatBytes(m.command));
  if (m.hasAddress) {
    term(m.addressLow == m.addressHigh ? "addr:" + Hex(m.addressLow, 8)
                                       : "addr:" + Hex(m.addressLow, 8) + "-" + Hex(m.addressHigh, 8));
  }
  if (m.accessPort >= 0) term("ap:" + std::to_string(m.accessPort));
  // An occurrence of 1 restricts nothing and is left out, whereas the count is printed in each
  // case, 0 included.
  if (m.nth > 1) term("nth:" + std::to_string(m.nth));
  if (!m.probe.empty()) term("probe:" + m.probe);
  if (!m.board.empty()) term("board:" + m.board);
  term("=> " + FormatFaultAction(rule) + " " + std::to_string(rule.count));
  return text;
}

int FaultMatcher::Add(const FaultRule &rule) {
  std::lock_guard lock(mutex_);
  // Clear does not set the counter back, so the id of a removed rule is not handed out again by
  // later calls.
  const int id = nextId_++;
  rules_.push_back({id, rule, 0, 0});
  // Stored while the mutex is held, so that the number follows the list. A Match that runs at the
  // same moment may still read the old number and miss the new rule for that one subject.
  size_.store(rules_.size(), std::memory_order_release);
  return id;
}

// Hands back the removed rules with their counters. An id that is not in the list gives an empty
// result, which lets the caller tell that nothing was removed.
std::vector<FaultMatcher::ActiveRule> FaultMatcher::Clear(int id) {
  std::lock_guard lock(mutex_);
  std::vector<ActiveRule> removed;
  if (id == 0) {
    removed.swap(rules_);
  } else {
    const auto it = std::find_if(rules_.begin(), rules_.end(), [id](const ActiveRule &r) { return r.id == id; });
    if (it != rules_.end()) {
      removed.push_back(*it);
      rules_.erase(it);
    }
  }
  size_.store(rules_.size(), std::memory_order_release);
  return removed;
}

// Returns a copy made under the lock, so the caller can walk it while other threads add, match or
// clear rules.
std::vector<FaultMatcher::ActiveRule> FaultMatcher::Rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

bool FaultMatcher::Empty() const { return size_.load(std::memory_order_acquire) == 0; }

// Tests the rules in the order they were added; several may fire for one subject. The call has
// side effects, as it advances the counters and removes used-up rules, so it should be made once
// for each event.
std::vector<FiredFault> FaultMatcher::Match(const FaultSubject &subject) {
  std::vector<FiredFault> fired;
  if (Empty()) return fired;  // the usual case: no lock on the command path
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end();) {
    ActiveRule &active = *it;
    const FaultRule &rule = active.rule;
    const FaultMatch &m = rule.match;
    const FaultActionInfo &info = InfoOf(rule.action);
    bool matches = info.event == subject.event;
    matches = matches && (m.probe.empty() || EqualsNoCase(m.probe, subject.probe));
    matches = matches && (m.board.empty() || EqualsNoCase(m.board, subject.board));
    if (subject.event == FaultEvent::kCommand) {
      // Both prefixes must hold: the one the user wrote and the one the action implies.
      matches = matches && StartsWith(subject.command, m.command) && StartsWith(subject.command, info.impliedCommand);
      if (m.hasAddress) {
        const std::uint64_t first = subject.address;
        // A length of 0 counts as one byte. The sum is in 64 bits so that it cannot wrap at the
        // top of the address space: 0xFFFFFFFC with length 8 ends at 0x100000003. The line below
        // tests for overlap, so an access that only touches the edge of the range matches.
        const std::uint64_t last = first + (subject.length ? subject.length : 1) - 1;
        matches = matches && subject.hasAddress && first <= m.addressHigh && last >= m.addressLow;
      }
      matches = matches && (m.accessPort < 0 || m.accessPort == subject.accessPort);
    }
    // Only full matches are counted. The counter stops at its maximum, since wrapping to 0 would
    // put a long-lived rule below nth again.
    if (matches && active.seen < UINT32_MAX) ++active.seen;
    // nth is a starting point and not a period. With nth 3 and count 2, matches 1 and 2 pass,
    // matches 3 and 4 fire, and the rule is removed at match 4.
    if (!matches || active.seen < m.nth) {
      ++it;
      continue;
    }
    ++active.fired;
    // A count of 0 makes this false each time, so such a rule stays until Clear takes it out.
    const bool last = rule.count != 0 && active.fired >= rule.count;
    // The result is filled in before the erase, because active and rule refer to the element that
    // erase removes.
    fired.push_back({active.id, rule.action, rule.parameter, last});
    if (last) {
      it = rules_.erase(it);
    } else {
      ++it;
    }
  }
  size_.store(rules_.size(), std::memory_order_release);
  return fired;
}

}  // namespace sim
