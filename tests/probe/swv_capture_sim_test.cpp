// SWO capture against a simulated board running the demo application, which prints a line every
// half second on stimulus port 0 (and a shorter one on port 1): the text as it arrives, a wrong
// core clock, firmware without trace, and a board or probe that goes away mid-capture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/little_endian.h"
#include "probe/swv_capture.h"
#include "tests/sim/driver/sim_link.h"

namespace {

using simtest::SimConfigFile;
using simtest::SimLink;
using ::testing::StartsWith;

constexpr std::uint32_t kBoardClock = 25'000'000;  // the simulated board's default core clock

std::string SimSetup(const std::string &firmware) {
  return "[Simulator]\nstrict=1\n[Board1]\ndevice=0x413\npreset=demo\n[Probe1]\nserial=SIMPROBE01\nfirmware=" +
         firmware + "\nboard=Board1\n";
}

// The whole lines of text after its first line break: the capture may start inside a line.
std::vector<std::string> WholeLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t from = text.find('\n');
  if (from == std::string::npos) return lines;
  for (std::size_t end; (end = text.find('\n', ++from)) != std::string::npos; from = end)
    lines.push_back(text.substr(from, end - from));
  return lines;
}

struct SwvCaptureSim : ::testing::Test {
  explicit SwvCaptureSim(const std::string &firmware = "V2J40S7") : file(SimSetup(firmware)) {}
  void SetUp() override {
    const int open = link.Open();
    ASSERT_TRUE(open == status::kOk || open == status::kFirmwareNotLatest) << open;
    ASSERT_EQ(link.EnterDebug(), status::kOk);
    ASSERT_TRUE(link.WaitDhcsr(HW_DHCSR_S_RESET_ST, 0));  // past the power-on reset
  }
  void TearDown() override { EXPECT_EQ(link.Query("violations"), "OK 0"); }

  // Decodes every 100 ms, as the viewer's reader does, until enough whole lines have come or the
  // time is up; every round must succeed.
  std::string Collect(std::size_t lines, std::chrono::milliseconds limit) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (WholeLines(text).size() < lines && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(capture.DecodeSwv(), status::kOk);
      text += capture.TakeText();
    }
    return text;
  }

  SimConfigFile file;
  SimLink link;
  DbgDev &dev = link.Dev();
  // The target's words as the target-access object moves them: memory commands through port 0.
  SwvCapture capture{[this]() -> DbgDev & { return dev; },
                     [this](std::uint32_t address, std::uint32_t value) {
                       std::uint8_t bytes[4];
                       StoreLe32(bytes, value);
                       return dev.WriteMemory(address, bytes, 4, nullptr, 0);
                     },
                     [this](std::uint32_t address) {
                       std::uint8_t bytes[4];
                       return dev.ReadMemory(address, bytes, 4, nullptr, 0) == status::kOk ? LoadLe32(bytes)
                                                                                           : 0xFFFFFFFFu;
                     }};
};

TEST_F(SwvCaptureSim, DemoLinesArriveInOrderOnOnePortOrAll) {
  struct Case {
    std::uint8_t port;
    std::uint32_t enables;  // ITM_TER and ITM_TPR as read back
    std::size_t lines;
  };
  const Case cases[] = {{0, 0x00000001, 3}, {SwvCapture::kAllPorts, 0xFFFFFFFF, 4}};
  const std::regex hello("Hello from 0x413, tick ([0-9]+)"), tick("Tick ([0-9]+)");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.port);
    capture.ClearDataCount();
    ASSERT_EQ(capture.StartSwvCapture(kBoardClock, c.port), status::kOk);
    EXPECT_EQ(capture.Prescaler(), 13u);
    EXPECT_EQ(capture.SwoClock(), 1'923'076u);
    EXPECT_EQ(link.ReadDebug(HW_ITM_TER), c.enables);
    EXPECT_EQ(link.ReadDebug(HW_ITM_TPR), c.enables);
    ASSERT_EQ(dev.RunCore(0, 0), status::kOk);

    const std::string text = Collect(c.lines, std::chrono::seconds(10));
    const std::vector<std::string> lines = WholeLines(text);
    ASSERT_GE(lines.size(), c.lines) << text;
    // Port 0's lines in order of their ticks; with every port, each followed by port 1's of the same tick.
    unsigned last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      if (std::regex_match(lines[i], m, hello)) {
        const unsigned ticks = std::stoul(m[1]);
        EXPECT_GT(ticks, last) << lines[i];
        last = ticks;
      } else {
        // The first line may be port 1's, after a port 0 line that the capture started inside.
        EXPECT_TRUE(c.port == SwvCapture::kAllPorts && std::regex_match(lines[i], m, tick) &&
                    (i == 0 || std::stoul(m[1]) == last))
            << lines[i];
      }
    }
    EXPECT_NE(last, 0u) << text;
    EXPECT_EQ(capture.DataCount(), text.size());
    EXPECT_TRUE(capture.Synchronised());
    EXPECT_FALSE(capture.Overflow());
    EXPECT_TRUE(capture.Running());
    capture.StopSwvCapture();
    EXPECT_FALSE(capture.Running());
  }
}

TEST_F(SwvCaptureSim, AWrongCoreClockGivesGarbageButNoFailure) {
  // The probe samples at 2 MHz while the board sends at 25 MHz / 4.
  ASSERT_EQ(capture.StartSwvCapture(8'000'000, 0), status::kOk);
  EXPECT_EQ(capture.Prescaler(), 4u);
  EXPECT_EQ(capture.SwoClock(), 2'000'000u);
  const std::string text = Collect(1000, std::chrono::milliseconds(1200));
  EXPECT_EQ(text.find("Hello"), std::string::npos) << text;
  EXPECT_EQ(capture.DataCount(), text.size());
}

TEST_F(SwvCaptureSim, ABoardOrProbeThatGoesAwayEndsTheCaptureWithACode) {
  ASSERT_EQ(capture.StartSwvCapture(kBoardClock, 0), status::kOk);
  Collect(1, std::chrono::seconds(10));

  // Without a board the probe still answers, with nothing more to read; the target cannot be set up.
  ASSERT_THAT(link.Control("board.detach Probe1"), StartsWith("OK"));
  EXPECT_EQ(capture.DecodeSwv(), status::kOk);
  EXPECT_NE(capture.StartSwvCapture(kBoardClock, 0), status::kOk);
  EXPECT_FALSE(capture.Running());

  ASSERT_THAT(link.Control("probe.unplug Probe1"), StartsWith("OK"));
  EXPECT_EQ(capture.DecodeSwv(), status::kUsbError);
  capture.StopSwvCapture();
  EXPECT_FALSE(capture.Running());
}

struct SwvCaptureSimOldFirmware : SwvCaptureSim {
  SwvCaptureSimOldFirmware() : SwvCaptureSim("V2J12S0") {}
};

TEST_F(SwvCaptureSimOldFirmware, RefusedBeforeTheTargetIsTouched) {
  EXPECT_EQ(capture.StartSwvCapture(kBoardClock, 0), status::kNotSupported);
  EXPECT_EQ(link.ReadDebug(HW_DEMCR) & HW_DEMCR_TRCENA, 0u);
  EXPECT_EQ(capture.DecodeSwv(), status::kNotSupported);
  EXPECT_FALSE(capture.Running());
}

}  // namespace
