#include "sim/control/fault_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>

namespace {

using sim::FaultAction;
using sim::FaultEvent;
using ::testing::HasSubstr;

// Meant for valid texts. A refusal is reported with the parser's error, but the calling test
// continues with whatever the rule then holds.
sim::FaultRule Rule(const std::string &text) {
  sim::FaultRule rule;
  std::string error;
  EXPECT_TRUE(sim::ParseFaultRuleText(text, rule, error)) << text << ": " << error;
  return rule;
}

TEST(FaultRules, MatchTermsInEveryForm) {
  // A comma with a blank and a blank alone both separate terms. The bytes after cmd: run on until
  // something that is not a byte, so F2 and 07 are both taken before addr: begins a new term.
  const sim::FaultRule r =
      Rule("cmd:F2 07, addr:0x08000000-0x080FFFFF ap:1 nth:3 probe:Probe2 board:BoardB => status:0x11 4");
  EXPECT_EQ(r.match.command, (std::vector<std::uint8_t>{0xF2, 0x07}));
  EXPECT_TRUE(r.match.hasAddress);
  EXPECT_EQ(r.match.addressLow, 0x08000000u);
  EXPECT_EQ(r.match.addressHigh, 0x080FFFFFu);
  EXPECT_EQ(r.match.accessPort, 1);
  EXPECT_EQ(r.match.nth, 3u);
  EXPECT_EQ(r.match.probe, "Probe2");
  EXPECT_EQ(r.match.board, "BoardB");
  EXPECT_EQ(r.action, FaultAction::kStatus);
  EXPECT_EQ(r.parameter, 0x11);
  EXPECT_EQ(r.count, 4u);

  EXPECT_EQ(Rule("cmd:F207 => usb_error").match.command, (std::vector<std::uint8_t>{0xF2, 0x07}));
  EXPECT_EQ(Rule("cmd: 0xF2 0x36 => usb_error").match.command, (std::vector<std::uint8_t>{0xF2, 0x36}));
  // A single address is stored as a range whose two ends are equal.
  const sim::FaultRule single = Rule("addr:0x20000100 => usb_error");
  EXPECT_EQ(single.match.addressLow, single.match.addressHigh);
  // Nothing before the arrow is a valid match: the rule then sets no condition beyond those of its
  // action.
  const sim::FaultRule any = Rule(" => usb_hang");
  EXPECT_TRUE(any.match.command.empty());
  EXPECT_EQ(any.count, 1u);  // one-shot unless told
}

TEST(FaultRules, ActionsAndTheirParameters) {
  EXPECT_EQ(Rule("=> core_reg_verify").parameter, -1);
  EXPECT_EQ(Rule("=> core_reg_verify:15").parameter, 15);
  EXPECT_DOUBLE_EQ(Rule("=> voltage:2.5").parameter, 2.5);
  EXPECT_EQ(Rule("=> clock_limit:950").parameter, 950);
  EXPECT_EQ(Rule("=> status=0x42").parameter, 0x42);  // as the catalogue writes it too
  EXPECT_EQ(Rule("=> program_error:0x08000100").parameter, 0x08000100);
  EXPECT_EQ(Rule("=> erase_error:12").parameter, 12);
  EXPECT_EQ(Rule("=> ext_busy_stuck:snor").parameter, 1);
  EXPECT_EQ(Rule("=> ext_no_answer").parameter, -1);  // every external memory
  EXPECT_EQ(Rule("=> LOCKUP_STUCK 0").count, 0u);

  // Every action of the catalogue reads back from its own text.
  for (const sim::FaultActionInfo &info : sim::FaultCatalogue()) {
    sim::FaultRule rule;
    rule.action = info.action;
    rule.parameter = info.parameter == sim::FaultParameter::kNone             ? 0
                     : info.parameter == sim::FaultParameter::kFlashOperation ? 2
                     : info.parameter == sim::FaultParameter::kExternalMemory ? 3
                                                                              : 5;
    rule.count = 2;
    sim::FaultRule back;
    std::string error;
    ASSERT_TRUE(sim::ParseFaultRuleText(sim::FormatFaultRule(rule), back, error)) << info.name << ": " << error;
    EXPECT_EQ(back.action, info.action);
    EXPECT_EQ(back.parameter, rule.parameter) << info.name;
    EXPECT_EQ(back.count, 2u);
  }
}

TEST(FaultRules, FormatReadsBack) {
  // Several spellings can be read but one is written. This text is already in the written form,
  // with blanks between the terms and an explicit count of 0, so the whole string can be compared.
  const std::string text = "cmd:F2 07 addr:0x08000000-0x080FFFFF ap:1 nth:3 probe:P board:B => status:0x11 0";
  EXPECT_EQ(sim::FormatFaultRule(Rule(text)), text);
}

// message is a fragment to be found in the error, not its full text.
struct BadRule {
  const char *text;
  const char *message;
};

class FaultRuleErrors : public ::testing::TestWithParam<BadRule> {};

TEST_P(FaultRuleErrors, SayWhatIsWrong) {
  sim::FaultRule rule;
  std::string error;
  EXPECT_FALSE(sim::ParseFaultRuleText(GetParam().text, rule, error));
  EXPECT_THAT(error, HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaultRuleErrors,
    ::testing::Values(
        BadRule{"cmd:F2 usb_error", "a fault is written <match> => <action> [count]"},
        BadRule{"=>", "a fault is written"}, BadRule{"=> usb_error 1 2", "a fault is written"},
        BadRule{"cmd:F2 0G => usb_error", "unknown fault match term '0G'"},
        BadRule{"cmd:F2X => usb_error", "bad command bytes 'F2X'"},
        BadRule{"cmd: => usb_error", "cmd: without command bytes"},
        BadRule{"cmd:F2 cmd:F3 => usb_error", "cmd: appears twice"},
        BadRule{"addr:0x2000-0x1000 => usb_error", "bad address range '0x2000-0x1000'"},
        BadRule{"addr:0x100000000 => usb_error", "bad address range"},
        BadRule{"ap:256 => usb_error", "bad access port '256'"}, BadRule{"nth:0 => usb_error", "bad occurrence '0'"},
        BadRule{"probe:a/b => usb_error", "bad probe name 'a/b'"},
        BadRule{"colour:red => usb_error", "unknown fault match term 'colour:red'"},
        BadRule{"=> usb_eror", "unknown fault action 'usb_eror' (known: usb_error"},
        BadRule{"=> usb_error:1", "the fault action usb_error takes no parameter"},
        BadRule{"=> status", "needs a parameter (status:0xNN)"},
        BadRule{"=> status:0x10000", "bad status word '0x10000'"}, BadRule{"=> voltage:9", "bad voltage '9'"},
        BadRule{"=> clock_limit:0", "bad clock limit '0'"}, BadRule{"=> core_reg_verify:34", "bad core register '34'"},
        BadRule{"=> usb_error -1", "bad fault count '-1'"},
        BadRule{"=> weak_cell:0x20000000", "bad flash address '0x20000000'"},
        BadRule{"=> erase_error", "needs a parameter (erase_error:SECTOR)"},
        BadRule{"=> ext_erase_error:DRAM", "bad external memory 'DRAM'"},
        BadRule{"=> busy_stuck:read", "bad flash operation 'read' (expected program, erase or option)"},
        BadRule{"cmd:F2 => open_fail", "open_fail applies to opening a probe"},
        BadRule{"cmd:F2 07 => version_fail", "version_fail applies only to the command F1 80"},
        BadRule{"addr:0x1000 => voltage:2.0", "voltage applies to the command F7, which has no address"}));

// The matcher, over a small set of events.
class Matcher : public ::testing::Test {
 protected:
  std::vector<sim::FiredFault> Send(std::vector<std::uint8_t> bytes, int ap = -1, std::int64_t address = -1,
                                    std::uint32_t length = 4, const char *probe = "Probe1",
                                    const char *board = "Board1") {
    // The bytes are kept in a member so that they outlive the subject that refers to them.
    stored_ = std::move(bytes);
    sim::FaultSubject s;
    s.probe = probe;
    s.board = board;
    s.command = stored_;
    s.accessPort = ap;
    // A negative address means that the command has none. The 64-bit argument leaves room for
    // every 32-bit address beside -1, and hasAddress marks the converted value as void in that
    // case.
    s.hasAddress = address >= 0;
    s.address = static_cast<std::uint32_t>(address);
    s.length = length;
    return matcher.Match(s);
  }
  // Opening and closing a probe carry no command bytes, so the event and the probe's name are all
  // that is set.
  std::vector<sim::FiredFault> Event(FaultEvent event) {
    sim::FaultSubject s;
    s.event = event;
    s.probe = "Probe1";
    return matcher.Match(s);
  }

  sim::FaultMatcher matcher;
  std::vector<std::uint8_t> stored_;
};

TEST_F(Matcher, CountsOneShotNTimesAndUntilCleared) {
  // Without a count the rule is good for one use. It then leaves the matcher, which is why Empty
  // holds after the second, fruitless command.
  matcher.Add(Rule("=> usb_error"));
  EXPECT_EQ(Send({0xF5}).size(), 1u);
  EXPECT_TRUE(Send({0xF5}).empty());
  EXPECT_TRUE(matcher.Empty());

  matcher.Add(Rule("=> usb_error 3"));
  // With a count of 3 the first two uses must not be marked as the last one; the third must.
  for (int i = 0; i < 2; ++i) {
    const auto fired = Send({0xF5});
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_FALSE(fired[0].last);
  }
  const auto third = Send({0xF5});
  ASSERT_EQ(third.size(), 1u);
  EXPECT_TRUE(third[0].last);
  EXPECT_TRUE(Send({0xF5}).empty());

  // A count of 0 has no end, so only Clear stops the rule. Clear hands back what it removed, along
  // with how often each rule fired, here 100 times.
  const int id = matcher.Add(Rule("=> no_target 0"));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Send({0xF5}).size(), 1u);
  const auto removed = matcher.Clear();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].id, id);
  EXPECT_EQ(removed[0].fired, 100u);
  EXPECT_TRUE(Send({0xF5}).empty());
}

TEST_F(Matcher, NthSkipsTheEarlierMatchingEventsOnly) {
  // The two numbers work one after the other: nth:3 lets two matching commands pass, and the count
  // of 2 then covers the third and the fourth. The fifth finds the rule used up.
  matcher.Add(Rule("cmd:F2 07 nth:3 => status:0x11 2"));
  EXPECT_TRUE(Send({0xF2, 0x07}).empty());
  EXPECT_TRUE(Send({0xF2, 0x08}).empty());  // not matching: not counted
  EXPECT_TRUE(Send({0xF2, 0x07}).empty());
  EXPECT_EQ(Send({0xF2, 0x07}).size(), 1u);  // the third read
  EXPECT_EQ(Send({0xF2, 0x07}).size(), 1u);  // and, count 2, the fourth
  EXPECT_TRUE(Send({0xF2, 0x07}).empty());
}

TEST_F(Matcher, CommandAddressAccessPortAndNames) {
  // The count of 0 keeps this rule alive throughout, so an empty result comes from the mismatch
  // and not from a rule already spent. The board's name is written in another case than the
  // subject's on purpose.
  matcher.Add(Rule("cmd:F2 07 addr:0x08000000-0x080FFFFF ap:1 board:board1 => status:0x11 0"));
  EXPECT_TRUE(Send({0xF2, 0x08}, 1, 0x08000000).empty());            // other command
  EXPECT_TRUE(Send({0xF2}, 1, 0x08000000).empty());                  // shorter than the pattern
  EXPECT_TRUE(Send({0xF2, 0x07}, 0, 0x08000000).empty());            // other access port
  EXPECT_TRUE(Send({0xF2, 0x07}, -1, 0x08000000).empty());           // no access port
  EXPECT_TRUE(Send({0xF2, 0x07}, 1).empty());                        // no address
  EXPECT_TRUE(Send({0xF2, 0x07}, 1, 0x08100000).empty());            // past the range
  // The whole access is compared with the range, not just its start: 16 bytes from 0x07FFFFF0 end
  // at 0x07FFFFFF, and a 17th reaches 0x08000000.
  EXPECT_TRUE(Send({0xF2, 0x07}, 1, 0x07FFFFF0, 16).empty());        // ends just before it
  EXPECT_EQ(Send({0xF2, 0x07}, 1, 0x07FFFFF0, 17).size(), 1u);       // overlaps its first byte
  // The third command byte shows that the pattern is compared with the start of the command; what
  // follows does not matter.
  EXPECT_EQ(Send({0xF2, 0x07, 0x00}, 1, 0x080FFFFF, 1).size(), 1u);  // its last byte
  EXPECT_TRUE(Send({0xF2, 0x07}, 1, 0x08000000, 4, "Probe1", "Board2").empty());
  // The rule names no probe, so an unfamiliar one matches too.
  EXPECT_EQ(Send({0xF2, 0x07}, 1, 0x08000000, 4, "Probe9", "BOARD1").size(), 1u);
}

TEST_F(Matcher, ActionsApplyOnlyToTheirEventsAndCommands) {
  // None of these rules has a cmd: term. It is the action that limits where they apply:
  // version_fail to F1 80, and the others to opening and closing a probe.
  matcher.Add(Rule("=> open_fail 0"));
  matcher.Add(Rule("=> version_fail 0"));
  matcher.Add(Rule("probe:Probe2 => close_fail 0"));
  EXPECT_TRUE(Send({0xF2, 0x07}).empty());
  const auto version = Send({0xF1, 0x80});
  ASSERT_EQ(version.size(), 1u);
  EXPECT_EQ(version[0].action, FaultAction::kVersionFail);
  const auto open = Event(FaultEvent::kOpen);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].action, FaultAction::kOpenFail);
  // An exclusive open is an event of its own, which open_fail does not cover.
  EXPECT_TRUE(Event(FaultEvent::kOpenExclusive).empty());
  EXPECT_TRUE(Event(FaultEvent::kClose).empty());  // another probe's rule
}

TEST_F(Matcher, SeveralRulesFireInTheOrderTheyWereAdded) {
  // The first rule has no match terms and so fires for F7 as well. One command can set off several
  // rules, and callers can rely on getting them in order of addition.
  const int a = matcher.Add(Rule("=> probe_unplug"));
  const int b = matcher.Add(Rule("cmd:F7 => voltage:1.9"));
  const auto fired = Send({0xF7});
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].ruleId, a);
  EXPECT_EQ(fired[1].ruleId, b);
  EXPECT_DOUBLE_EQ(fired[1].parameter, 1.9);
  // Clearing an id that is gone is no error and simply returns an empty list.
  EXPECT_EQ(matcher.Clear(b).size(), 0u);  // already used up
}

TEST(FaultCatalogue, BoardLevelActionsMapOntoBoardFaults) {
  const std::pair<FaultAction, sim::BoardFault> pairs[] = {
      {FaultAction::kNoTarget, sim::BoardFault::kNoTarget},
      {FaultAction::kExternalReset, sim::BoardFault::kExternalReset},
      {FaultAction::kLockupAfterReset, sim::BoardFault::kLockupAfterReset},
      {FaultAction::kLockupStuck, sim::BoardFault::kLockupStuck},
      {FaultAction::kHaltIgnored, sim::BoardFault::kHaltIgnored},
      {FaultAction::kResetIgnored, sim::BoardFault::kResetIgnored},
      {FaultAction::kCoreRegVerify, sim::BoardFault::kCoreRegVerify},
      {FaultAction::kWatchdogExpire, sim::BoardFault::kWatchdogExpire},
      {FaultAction::kBusyStuck, sim::BoardFault::kFlashBusyStuck},
      {FaultAction::kProgramError, sim::BoardFault::kFlashProgramError},
      {FaultAction::kEraseError, sim::BoardFault::kFlashEraseError},
      {FaultAction::kWeakCell, sim::BoardFault::kFlashWeakCell},
      {FaultAction::kExtProgramError, sim::BoardFault::kExternalProgramError},
      {FaultAction::kExtEraseError, sim::BoardFault::kExternalEraseError},
      {FaultAction::kExtBusyStuck, sim::BoardFault::kExternalBusyStuck},
      {FaultAction::kExtNoAnswer, sim::BoardFault::kExternalNoAnswer},
  };
  int mapped = 0;
  for (const sim::FaultActionInfo &info : sim::FaultCatalogue()) {
    if (!info.hasBoardFault) continue;
    ++mapped;
    bool found = false;
    for (const auto &[action, fault] : pairs)
      if (action == info.action) found = fault == info.boardFault;
    EXPECT_TRUE(found) << info.name;
  }
  EXPECT_EQ(mapped, static_cast<int>(std::size(pairs)));
}

TEST(FaultMatcherThreads, CountsHoldUnderConcurrentCommands) {
  sim::FaultMatcher matcher;
  // Four threads with 500 commands each make 2000 matches for a count of 1000. A lost or doubled
  // update would change the total or leave the rule behind.
  matcher.Add(Rule("cmd:F2 => usb_error 1000"));
  std::atomic<int> fired{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      const std::uint8_t bytes[] = {0xF2, 0x07};
      // Each thread has its own subject and bytes, which leaves the matcher and the atomic total
      // as the shared state.
      sim::FaultSubject s;
      s.command = bytes;
      for (int i = 0; i < 500; ++i) fired += static_cast<int>(matcher.Match(s).size());
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(fired.load(), 1000);
  EXPECT_TRUE(matcher.Empty());
}

}  // namespace
