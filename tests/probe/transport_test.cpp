// Command blocks through SendCommand: the block as the driver sees it, driver failures, status words
// and the process-wide probe lock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/little_endian.h"
#include "common/status_code.h"
#include "probe/dbg_dev.h"
#include "probe/probe_commands.h"
#include "tests/support/scripted_driver.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An open probe on the scripted driver; its bring-up traffic is forgotten.
struct OpenProbeFixture : ::testing::Test {
  explicit OpenProbeFixture(const char *variant = "primary") : driver(variant) {}
  void SetUp() override {
    ASSERT_EQ(dev.OpenProbe(driver.Folder(), 0), status::kOk);
    // Opening a probe sends blocks of its own. Without this, the tests that count blocks or calls
    // would see those as well.
    driver.ClearRecords();
  }
  // Members are built in this order and destroyed in reverse. The log must come before dev, which
  // is constructed with it, and the driver outlives the link that uses it.
  ScriptedDriver driver;
  cErrLog log;
  DbgDev dev{0, log};
};

// Read debug register 0xE000ED00 through port 0: a status-checked command with an 8-byte answer.
vortin::CommandBlock ReadCpuid(std::uint8_t *answer) {
  // The address follows the two command bytes with its low byte first: 0xE000ED00 becomes 00 ED 00
  // E0. The port is the last byte.
  return probe_commands::Make({0xF2, 0x36, 0x00, 0xED, 0x00, 0xE0, 0x00}, vortin::kDirFromProbe, answer, 8);
}

using SendCommandTest = OpenProbeFixture;

TEST_F(SendCommandTest, TheDriverSeesTheBlockFieldByField) {
  std::vector<std::uint8_t> payload(4096);
  // Neighbouring bytes differ and the pattern repeats only after 256, so a shifted or partly
  // copied payload would not compare equal.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  vortin::CommandBlock block = probe_commands::Make({0xF2, 0x08, 0x00, 0x00, 0x00, 0x20, 0x00, 0x10, 0x00},
                                                    vortin::kDirToProbe, payload.data(), 4096);
  EXPECT_EQ(dev.SendCommand(&block, nullptr), status::kOk);

  const auto sent = driver.Blocks();
  ASSERT_EQ(sent.size(), 1u);
  const std::uint8_t *raw = sent[0].block.Bytes();
  EXPECT_EQ(raw[0], 10);
  // The command area is 16 bytes, at offsets 1 to 16. Make fills nine of them here and the rest
  // must be zero.
  EXPECT_THAT(std::vector<std::uint8_t>(raw + 1, raw + 17),
              ElementsAreArray({0xF2, 0x08, 0x00, 0x00, 0x00, 0x20, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(raw[17], 0);
  void *pointer;
  // The pointer sits at offset 18, which is not aligned for a pointer, so it is copied out and not
  // read in place. It must take 8 bytes, since the length follows at offset 26.
  std::memcpy(&pointer, raw + 18, sizeof pointer);
  EXPECT_EQ(pointer, payload.data());
  // The data length is a 32-bit little-endian field: 4096 is 0x1000, stored as 00 10 00 00.
  EXPECT_THAT(std::vector<std::uint8_t>(raw + 26, raw + 31), ElementsAreArray({0x00, 0x10, 0x00, 0x00, 14}));
  EXPECT_THAT(std::vector<std::uint8_t>(raw + 31, raw + 47), ::testing::Each(0));
  EXPECT_EQ(sent[0].data, payload);
}

TEST_F(SendCommandTest, AnswersLandInACallerBufferAnywhereInMemory) {
  auto answer = std::make_unique<std::uint8_t[]>(8);
  // The arguments are the command prefix to match, the value the driver's send returns, and the
  // bytes it puts into the caller's buffer. The first two bytes are the status word, low byte
  // first, so 80 00 is 0x0080, the success word.
  driver.Answer({0xF2, 0x36}, 1, {0x80, 0x00, 0x00, 0x00, 0x41, 0xC2, 0x0F, 0x41});
  vortin::CommandBlock block = ReadCpuid(answer.get());
  EXPECT_EQ(dev.SendCommand(&block, answer.get()), status::kOk);
  EXPECT_THAT(std::vector<std::uint8_t>(answer.get(), answer.get() + 8),
              ElementsAreArray({0x80, 0x00, 0x00, 0x00, 0x41, 0xC2, 0x0F, 0x41}));
  EXPECT_THAT(log.Lines().back(), ::testing::Not(::testing::HasSubstr("Error")));
}

TEST_F(SendCommandTest, WithoutStatusCheckAnyDataPhaseIsSuccess) {
  std::uint8_t answer[8] = {};
  // Word 0x0005 would be kNoTarget if it were checked. The null second argument of SendCommand
  // switches the check off, so only the driver's return value counts.
  driver.Answer({0xF2, 0x36}, 1, {0x05, 0x00});
  vortin::CommandBlock block = ReadCpuid(answer);
  EXPECT_EQ(dev.SendCommand(&block, nullptr), status::kOk);
}

TEST_F(SendCommandTest, FailedSendTracesTenUpperCaseCommandBytesAndSkipsTheStatus) {
  std::uint8_t answer[8] = {};
  // The answer holds the success word, yet the send fails: a driver result of 0 is an error, and
  // the status is looked at only after a successful send.
  driver.Answer({0xF2, 0x36}, 0, {0x80, 0x00});
  vortin::CommandBlock block = ReadCpuid(answer);
  block.SetCommand(10, 0x77);  // beyond C9: not shown
  EXPECT_EQ(dev.SendCommand(&block, answer), status::kUsbError);
  EXPECT_EQ(log.Lines().back(), "USB communication error (0) after target cmd F2 36 00 ED 00 E0 00 00 00 00");

  driver.Answer({0xF2, 0x36}, -7, {});
  block = ReadCpuid(answer);
  // Index 9 is the tenth and last command byte in the trace, so AB shows up there, while index 10
  // above stayed out of the line.
  block.SetCommand(9, 0xAB);
  EXPECT_EQ(dev.SendCommand(&block, answer), status::kUsbError);
  EXPECT_EQ(log.Lines().back(), "USB communication error (-7) after target cmd F2 36 00 ED 00 E0 00 00 00 AB");
}

TEST_F(SendCommandTest, NullBlockIsAParameterError) {
  EXPECT_EQ(dev.SendCommand(nullptr, nullptr), status::kBadParameter);
  // The null check comes before any use of the driver, so no call is recorded.
  EXPECT_THAT(driver.Calls(), IsEmpty());
}

struct WordCase {
  std::uint16_t word;
  int code;
  std::string trace;  // empty: no line
};

class StatusWords : public OpenProbeFixture, public ::testing::WithParamInterface<WordCase> {};

TEST_P(StatusWords, MapToTheirCodeAndLine) {
  const WordCase &c = GetParam();
  std::uint8_t answer[2];
  driver.AnswerStatus({0xF2, 0x34}, c.word);
  // Write core register 15 = 0x08000001 through port 0.
  vortin::CommandBlock block =
      probe_commands::Make({0xF2, 0x34, 0x0F, 0x01, 0x00, 0x00, 0x08, 0x00}, vortin::kDirFromProbe, answer, 2);
  const size_t linesBefore = log.Lines().size();
  EXPECT_EQ(dev.SendCommand(&block, answer), c.code);
  if (c.trace.empty()) {
    EXPECT_EQ(log.Lines().size(), linesBefore);
  } else {
    EXPECT_EQ(log.Lines().back(), c.trace);
  }
  // The word stays in the caller's buffer, for callers that tell some words apart themselves.
  EXPECT_EQ(LoadLe16(answer), c.word);
}

// Every row sends the same command and differs only in the word answered. The word is printed in
// lower-case hex without padding (0x1a, 0xd), the command bytes as two upper-case digits. Zero is
// not success, and 0xBEEF shows that the high byte is kept in the message.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusWords,
    ::testing::Values(
        WordCase{0x80, status::kOk, ""},
        WordCase{0x04, status::kUnknownTarget, "Unknown JTAG chain detected on target: check JTAG connection"},
        WordCase{0x05, status::kNoTarget, "No target device detected: check JTAG signals"},
        WordCase{0x09, status::kNoTarget, "Error getting target IDCODE: if SWD, check SWD connection"},
        WordCase{0x11, status::kApFault, "Access Port fault: 0x11"},
        WordCase{0x18, status::kApFault, "Access Port fault: 0x18"},
        WordCase{0x19, status::kApFault, "Access Port fault: 0x19"},
        WordCase{0x1A, status::kApFault, "Access Port fault: 0x1a"},
        WordCase{0x1B, status::kApInUse, "The selected Access Port is already in use"},
        WordCase{0x1C, status::kTraceApOwner, "The caller is becoming the new owner of trace Access Ports"},
        WordCase{0x1D, status::kBadParameter, "Incorrect Access Port index"},
        WordCase{0x30, status::kTcpIdError, "TCP ID error: 0x30"},
        WordCase{0x31, status::kTcpIdError, "TCP ID error: 0x31"},
        WordCase{0x0D, status::kUnexpectedStatus, "Error (0xd) after target cmd F2 34 0F 01 00 00 08 00 00 00"},
        WordCase{0x00, status::kUnexpectedStatus, "Error (0x0) after target cmd F2 34 0F 01 00 00 08 00 00 00"},
        WordCase{0xBEEF, status::kUnexpectedStatus,
                 "Error (0xbeef) after target cmd F2 34 0F 01 00 00 08 00 00 00"}),
    [](const auto &info) {
      char name[16];
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique. The word in four hex digits gives both, as in Word0080 for 0x80.
      std::snprintf(name, sizeof name, "Word%04X", info.param.word);
      return std::string(name);
    });

TEST(SendCommandClosed, ReturnsAtOnceWithoutTheLockOrTheDriver) {
  ScriptedDriver driver("primary");
  cErrLog log;
  DbgDev dev(0, log);
  // Enumerating leaves dev without an open probe, which is the state under test; its driver calls
  // are cleared before the send.
  ASSERT_EQ(dev.EnumerateProbes(driver.Folder(), nullptr, 0), status::kOk);
  driver.ClearRecords();

  std::promise<void> held, release;
  std::jthread holder([&] {
    std::lock_guard lock(ProbeLock());
    held.set_value();
    release.get_future().wait();
  });
  // Waits until the other thread really owns the lock. Otherwise the send could run first and the
  // test would pass without proving anything.
  held.get_future().wait();
  auto result = std::async(std::launch::async, [&] {
    std::uint8_t answer[8] = {};
    vortin::CommandBlock block = ReadCpuid(answer);
    return dev.SendCommand(&block, answer);
  });
  const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // The lock is released before the assertion. A failed ASSERT_TRUE returns at once, and the
  // destructors of result and holder would then wait for threads that are still blocked.
  release.set_value();
  ASSERT_TRUE(returned) << "SendCommand waited for the probe lock";
  EXPECT_EQ(result.get(), status::kNoUsbProbe);
  EXPECT_THAT(driver.Calls(), IsEmpty());
}

TEST(ProbeLockTest, SendsOfTwoProbeLinksNeverOverlap) {
  ScriptedDriver driver("both");
  driver.SetProbeCount(2);
  // The delay stretches every send, so two sends without a common lock would very likely overlap
  // and raise the maximum above 1.
  driver.SetSendDelayUs(200);
  cErrLog log;
  DbgDev first(0, log), second(0, log);
  ASSERT_EQ(first.OpenProbe(driver.Folder(), 0), status::kOk);
  ASSERT_EQ(second.OpenProbe(driver.Folder(), 1), status::kOk);
  // ASSERT_EQ returns from the enclosing function without a value, so the lambda has to return
  // void.
  auto traffic = [](DbgDev &dev) {
    for (int i = 0; i < 200; ++i) {
      std::uint8_t answer[8] = {};
      vortin::CommandBlock block = ReadCpuid(answer);
      ASSERT_EQ(dev.SendCommand(&block, answer), status::kOk);
    }
  };
  {
    // Thread arguments are copied unless wrapped, hence std::ref. Both threads are joined at the
    // end of the block, before the counters are read.
    std::jthread a(traffic, std::ref(first)), b(traffic, std::ref(second));
  }
  EXPECT_EQ(driver.MaxConcurrentSends(), 1);
  // Two threads times 200 sends make 400. The other two blocks come from the OpenProbe calls,
  // because the records are not cleared in this test.
  EXPECT_EQ(driver.Blocks().size(), 402u);
}

struct MassSendTest : OpenProbeFixture {
  MassSendTest() : OpenProbeFixture("mass") {}
};

TEST_F(MassSendTest, GoesThroughTheMassSendWithTheDeviceHandle) {
  std::uint8_t answer[8] = {};
  vortin::CommandBlock block = ReadCpuid(answer);
  EXPECT_EQ(dev.SendCommand(&block, answer), status::kOk);
  // The whole call list is compared, so any additional driver call would fail the test too.
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"VortinMass_SendCommand(0)"});
}

}  // namespace
