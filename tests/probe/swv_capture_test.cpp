// SWO capture as probe traffic: the trace set-up's writes in order, where a failure ends it, the
// firmware that offers trace, and the probe's buffer drained into the ring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/swv_capture.h"
#include "tests/probe/scripted_probe_test.h"
#include "tests/support/probe_traffic.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Follows a trace capture through the probe's traffic, from the set-up writes to the text that
// comes out. StartSwvCapture programs the target through the two word callbacks and starts the
// probe's trace between those writes. After that, DecodeSwv asks the probe for its byte count,
// reads that many bytes into a ring and decodes them into text, which TakeText hands over;
// FetchSwvData does the fetching alone. The tests script counts and trace bytes as answers and
// compare both the commands sent and the text.
const std::vector<std::uint8_t> kCount{vortin::kCmdDebug, vortin::kDbgTraceBytesAvailable};
const std::vector<std::uint8_t> kTraceRead{0x00};  // the read has no command bytes

// The target's words through debug register commands, so that they show in the probe's traffic.
struct SwvCaptureTest : ScriptedProbeTest {
  // The lambdas reach dev through this. It belongs to the base class, so it exists before capture
  // is built.
  SwvCapture capture{[this]() -> DbgDev & { return dev; },
                     [this](std::uint32_t address, std::uint32_t value) {
                       return dev.WriteDebugRegister(address, value, 0);
                     },
                     [this](std::uint32_t address) {
                       std::uint32_t value = 0;
                       // The reader returns only a word, so a failed read has to be expressed as
                       // one: all ones.
                       return dev.ReadDebugRegister(address, &value, 0) == status::kOk ? value : 0xFFFFFFFFu;
                     }};
  void AnswerRead(std::uint32_t address, std::uint32_t value) {
    driver.Answer(probe_traffic::AddressPrefix(vortin::kCmdDebug, vortin::kDbgReadDebugRegister, address), 1,
                  probe_traffic::ValueAnswer(value));
  }
  // The count travels as two bytes, low byte first. times is the number of polls that get this
  // answer, and -1 repeats it without end.
  void AnswerCount(std::uint16_t count, int times = 1) { driver.Answer(kCount, 1, probe_traffic::Le(count, 2), times); }
};

TEST_F(SwvCaptureTest, SetUpWritesTheTraceUnitsAroundTheProbesStart) {
  struct Case {
    std::uint8_t port;
    const char *enables;     // ITM_TER
    const char *privileges;  // ITM_TPR
  };
  // ITM_TER has one bit for each port, so port 13 gives 1 << 13 = 0x2000. ITM_TPR has one bit for
  // each group of eight: 13 / 8 = 1 sets bit 1, value 2, and 31 / 8 = 3 sets bit 3, value 8.
  const Case cases[] = {{13, "00002000", "00000002"},
                        {0, "00000001", "00000001"},
                        {31, "80000000", "00000008"},
                        {SwvCapture::kAllPorts, "FFFFFFFF", "FFFFFFFF"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.port);
    // Both registers are read and then modified. 0xF7 is written back as 0x27, with bits 4, 6 and
    // 7 cleared and the low three kept. In DWT_CTRL 0xC02 becomes 0x403: the two-bit
    // synchronisation tap at bits 10 and 11 goes from 3 to 1, the cycle counter is enabled by bit
    // 0, and the remaining bits stay.
    AnswerRead(HW_DBGMCU_CR, 0x000000F7);
    AnswerRead(HW_DWT_CTRL, 0x40000C02);
    ASSERT_EQ(capture.StartSwvCapture(72'000'000, c.port), status::kOk);
    // The order matters on the target: TRCENA in DEMCR comes first because the DWT and ITM depend
    // on it, and C5ACCE55 unlocks the ITM before its registers are written. E0040010 takes the
    // prescaler less one, so 36 is sent as 0x23, and the probe is started at the resulting 72 MHz
    // / 36 = 2 MHz. From the second case on the capture is already running, and the sequence must
    // be the same.
    EXPECT_THAT(Sent(), ElementsAre("W E000EDFC 01000000", "R E0042004", "W E0042004 00000027", "W E0040004 00000001",
                                    "W E0040010 00000023", "TRACE STOP", "TRACE START 2000000 Hz 4096",
                                    "W E00400F0 00000002", "W E0040304 00000000", "W E0000FB0 C5ACCE55",
                                    "W E0000E80 00010005", std::string("W E0000E00 ") + c.enables,
                                    std::string("W E0000E40 ") + c.privileges, "R E0001000", "W E0001000 40000403"));
    EXPECT_TRUE(capture.Running());
    EXPECT_EQ(capture.Prescaler(), 36u);
    EXPECT_EQ(capture.SwoClock(), 2'000'000u);
    driver.ClearRecords();
  }
  capture.StopSwvCapture();
  // Stopping concerns the probe alone; the target's trace registers are left as they were set.
  EXPECT_THAT(Sent(), ElementsAre("TRACE STOP"));
  EXPECT_FALSE(capture.Running());
}

TEST_F(SwvCaptureTest, TheFirstFailureEndsTheSetUpWithItsCode) {
  struct Case {
    std::vector<std::uint8_t> failing;
    std::uint16_t word;
    int code;
    std::size_t sent;  // blocks up to and including the failing one
  };
  // Matches on the address without a value, so the failure hits whatever is written there.
  const auto write = [](std::uint32_t address) {
    return probe_traffic::AddressPrefix(vortin::kCmdDebug, vortin::kDbgWriteDebugRegister, address);
  };
  // The numbers are places in the sequence of the set-up test: the DEMCR write is block 1, TRACE
  // STOP 6, TRACE START 7 and the final DWT_CTRL write 15.
  const Case cases[] = {
      {write(HW_DEMCR), vortin::kStatusNoIdcode, status::kNoTarget, 1},
      {{vortin::kCmdDebug, vortin::kDbgStopTrace}, vortin::kStatusApInUse, status::kApInUse, 6},
      {{vortin::kCmdDebug, vortin::kDbgStartTrace}, vortin::kStatusTraceApOwner, status::kTraceApOwner, 7},
      {write(HW_DWT_CTRL), vortin::kStatusApFault11, status::kApFault, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    // A running capture that fails to start again is not running any more.
    ASSERT_EQ(capture.StartSwvCapture(25'000'000, 0), status::kOk);
    ASSERT_TRUE(capture.Running());
    driver.ClearRecords();
    // Scripted only after the first start has succeeded, so that the restart is the call that
    // meets it.
    driver.AnswerStatus(c.failing, c.word);
    EXPECT_EQ(capture.StartSwvCapture(25'000'000, 0), c.code);
    EXPECT_EQ(Sent().size(), c.sent);
    EXPECT_FALSE(capture.Running());
    driver.ClearRecords();
  }
}

TEST_F(SwvCaptureTest, BadArgumentsAndOldFirmwareAreRefusedWithoutTraffic) {
  EXPECT_EQ(capture.StartSwvCapture(0, 0), status::kBadParameter);
  // Ports end at 31. Above that only kAllPorts is accepted, which 0xFE shows by being refused.
  EXPECT_EQ(capture.StartSwvCapture(25'000'000, 32), status::kBadParameter);
  EXPECT_EQ(capture.StartSwvCapture(25'000'000, 0xFE), status::kBadParameter);
  // The second pair shows that a high J number does not help a V1 probe.
  for (const auto &[v, j] : {std::pair{2, 12}, std::pair{1, 40}}) {
    UseVersion(v, j, v == 1 ? vortin::kProductIdV1 : 0x3748);
    EXPECT_EQ(capture.StartSwvCapture(25'000'000, 0), status::kNotSupported);
    EXPECT_EQ(capture.DecodeSwv(), status::kNotSupported);
    std::uint8_t byte = 0;
    std::uint16_t count = 0;
    EXPECT_EQ(dev.StartTrace(2'000'000, 4096), status::kNotSupported);
    EXPECT_EQ(dev.StopTrace(), status::kNotSupported);
    EXPECT_EQ(dev.GetTraceBytesAvailable(&count), status::kNotSupported);
    EXPECT_EQ(dev.ReadTraceData(&byte, 1), status::kNotSupported);
  }
  EXPECT_THAT(Sent(), IsEmpty());
  EXPECT_FALSE(capture.Running());
}

// A stream of one-byte packets, the letters a to z over and over.
std::vector<std::uint8_t> LetterPackets(std::size_t bytes) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out.push_back(0x01);
    out.push_back(static_cast<std::uint8_t>('a' + i % 26));
  }
  // The loop adds whole packets, so an odd length overshoots by one. Cutting it back leaves a
  // header without its letter at the end.
  out.resize(bytes);
  return out;
}

// Uses the same i % 26 as LetterPackets, so letter i here is the payload of packet i there.
std::string Letters(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

TEST_F(SwvCaptureTest, FetchesWrapAroundTheRingAndPacketsSpanThem) {
  // Odd pieces, so that packets are cut between fetches; the third wraps past the end of the ring.
  const std::size_t piece = 4095;
  const std::vector<std::uint8_t> stream = LetterPackets(3 * piece);
  AnswerCount(piece, 3);
  for (int i = 0; i < 3; ++i)
    driver.Answer(kTraceRead, 1, {stream.begin() + i * piece, stream.begin() + (i + 1) * piece});
  AnswerCount(0);

  std::string text;
  // Each round empties the ring, which makes room for the next piece. The fourth count is 0 and so
  // causes no read.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(capture.DecodeSwv(), status::kOk);
    text += capture.TakeText();
  }
  // 12285 bytes hold 6142 complete packets; the last header never gets its letter.
  EXPECT_EQ(text, Letters(3 * piece / 2));
  EXPECT_EQ(capture.DataCount(), text.size());
  EXPECT_FALSE(capture.Overflow());
  EXPECT_THAT(Sent(), ElementsAre("TRACE COUNT", "TRACE READ 4095", "TRACE COUNT", "TRACE READ 4095", "TRACE COUNT",
                                  "TRACE READ 4095", "TRACE COUNT"));
  capture.ClearDataCount();
  EXPECT_EQ(capture.DataCount(), 0u);
}

TEST_F(SwvCaptureTest, BytesTheRingCannotTakeStayInTheProbe) {
  const std::vector<std::uint8_t> stream = LetterPackets(2 * 4096);
  AnswerCount(4096, 3);
  driver.Answer(kTraceRead, 1, {stream.begin(), stream.begin() + 4096});
  driver.Answer(kTraceRead, 1, {stream.begin() + 4096, stream.begin() + 8191});
  // Fetching without decoding fills the ring. It takes 4096 bytes and then 4095 of the next 4096,
  // so 8191 is its limit. The third call finds no room, sends no read and still returns kOk.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(capture.FetchSwvData(), status::kOk);
  EXPECT_THAT(Sent(), ElementsAre("TRACE COUNT", "TRACE READ 4096", "TRACE COUNT", "TRACE READ 4095", "TRACE COUNT"));

  // DecodeSwv fetches before it decodes, so a count of 0 lets it go straight to the bytes already
  // in the ring. Of those 8191 the last is a lone header, which leaves 4095 letters.
  AnswerCount(0);
  ASSERT_EQ(capture.DecodeSwv(), status::kOk);
  EXPECT_EQ(capture.TakeText(), Letters(8191 / 2));
}

TEST_F(SwvCaptureTest, ProbeCountsBeyondItsBufferOrFailedReadsEndTheFetch) {
  struct Case {
    std::uint16_t count;
    int countResult, readResult;
    int code;
    std::vector<std::string> sent;
  };
  // 4097 is one more than the 4096 the trace is started with, so no read follows. A result of 0
  // makes the driver call itself fail. When the read fails, the bytes scripted with it, a complete
  // packet for A, must not reach the text.
  const Case cases[] = {
      {4097, 1, 1, status::kUnexpectedStatus, {"TRACE COUNT"}},
      {0xFFFF, 1, 1, status::kUnexpectedStatus, {"TRACE COUNT"}},
      {12, 0, 1, status::kUsbError, {"TRACE COUNT"}},
      {12, 1, 0, status::kUsbError, {"TRACE COUNT", "TRACE READ 12"}},
      {0, 1, 1, status::kOk, {"TRACE COUNT"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    driver.Answer(kCount, c.countResult, probe_traffic::Le(c.count, 2));
    driver.Answer(kTraceRead, c.readResult, {0x01, 0x41});
    EXPECT_EQ(capture.DecodeSwv(), c.code);
    EXPECT_THAT(Sent(), ElementsAreArray(c.sent));
    EXPECT_EQ(capture.TakeText(), "");
    // Cases that stop at the count leave their read answer unused, and it would be served to the
    // next case.
    driver.ClearAnswers();
    driver.ClearRecords();
  }
}

TEST_F(SwvCaptureTest, TheStatusIsReadWhileTheReaderDecodes) {
  // Every fetch brings a synchronisation, an overflow and one character.
  AnswerCount(9, -1);
  // Nine bytes to match the count: five zeros and 0x80 synchronise, 0x70 is an overflow, and 0x01
  // 0x41 carries the A.
  driver.Answer(kTraceRead, 1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x70, 0x01, 0x41}, -1);
  constexpr int kRounds = 2000;
  std::string text;
  // Shared by both threads, hence atomic. text belongs to the reader alone until join() returns.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(capture.DecodeSwv(), status::kOk);
      text += capture.TakeText();
    }
    done = true;
  });
  // What a status line shows, read as the reader goes, and a stop that meets it.
  std::uint64_t seen = 0;
  bool overflowSeen = false, synchronisedSeen = false;
  // Each round adds one character, so the loop ends about halfway at the latest, which lets the
  // stop below arrive while the reader is still at work.
  while (!done && seen < kRounds / 2) {
    // Counts only grow, and flags once raised stay raised.
    const std::uint64_t count = capture.DataCount();
    EXPECT_GE(count, seen);
    seen = count;
    const bool overflow = capture.Overflow(), synchronised = capture.Synchronised();
    EXPECT_TRUE(overflow || !overflowSeen);
    EXPECT_TRUE(synchronised || !synchronisedSeen);
    overflowSeen = overflow;
    synchronisedSeen = synchronised;
    EXPECT_FALSE(capture.Running());  // never started
    EXPECT_EQ(capture.SwoClock(), 0u);
  }
  capture.StopSwvCapture();
  reader.join();
  // All 2000 characters are there, so a stop from the other thread neither ends nor disturbs the
  // decoding.
  EXPECT_EQ(text, std::string(kRounds, 'A'));
  EXPECT_EQ(capture.DataCount(), std::uint64_t{kRounds});
  EXPECT_TRUE(capture.Overflow());
  EXPECT_TRUE(capture.Synchronised());
}

}  // namespace
