// The demo application running on simulated boards: it finds its device, counts, prints over the
// ITM and obeys its command word.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "sim/board/board.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr std::uint32_t kCoreClockHz = 25'000'000;
// The SWO prescaler the program picks for that clock: the smallest that keeps SWO at 2 MHz or less.
constexpr std::uint32_t kSwoPrescaler = 13;
constexpr auto kPatience = milliseconds(10'000);

// Polls until done() holds or the time is up.
bool WaitFor(const std::function<bool()> &done, steady_clock::duration limit = kPatience) {
  auto end = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

bool ReadWord(sim::Board &board, std::uint32_t address, std::uint32_t &value) {
  std::uint8_t bytes[4];
  std::uint32_t failedAt = 0;
  if (board.ReadMemory(0, address, 4, bytes, 4, failedAt) != sim::DebugResult::kOk) return false;
  value = LoadLe32(bytes);
  return true;
}

bool WriteWord(sim::Board &board, std::uint32_t address, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, value);
  std::uint32_t failedAt = 0;
  return board.WriteMemory(0, address, 4, bytes, 4, failedAt) == sim::DebugResult::kOk;
}

std::string CoreState(const sim::Board &board) { return board.GetStatus().coreStates; }

// Collects the SWO bytes the board emits, from the board's thread.
class TraceCollector : public sim::Board::TraceSink {
 public:
  void TraceBytes(const std::uint8_t *bytes, std::size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  }
  std::vector<std::uint8_t> Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
};

// The stimulus-port text of an ITM stream, and how many overflow packets it holds.
struct ItmText {
  std::string port[32];
  unsigned overflows = 0;
};

ItmText DecodeItm(const std::vector<std::uint8_t> &bytes) {
  ItmText text;
  for (std::size_t at = 0; at < bytes.size();) {
    std::uint8_t header = bytes[at++];
    if (header == 0x70) {
      ++text.overflows;
    } else if ((header & 3) != 0 && (header & 4) == 0) {
      std::size_t size = std::size_t{1} << ((header & 3) - 1);
      for (std::size_t i = 0; i < size && at < bytes.size(); ++i)
        text.port[header >> 3] += static_cast<char>(bytes[at++]);
    }
    // Anything else (synchronisation, hardware-source packets) carries no text.
  }
  return text;
}

class DemoBoard {
 public:
  explicit DemoBoard(std::uint16_t device, std::uint32_t ramBase) : ramBase_(ramBase) {
    sim::BoardOptions options;
    options.device = device;
    options.coreClockHz = kCoreClockHz;
    options.preset = "demo";
    board_ = std::make_unique<sim::Board>(options);
  }
  sim::Board &board() { return *board_; }
  std::uint32_t counterAddress() const { return ramBase_ + HW_DEMO_COUNTER_OFFSET; }
  std::uint32_t commandAddress() const { return ramBase_ + HW_DEMO_COMMAND_OFFSET; }

  // Attaches the debugger and waits until the power-on reset is over.
  bool Attach() {
    return board_->EnterDebug(false, 4000) == sim::DebugResult::kOk &&
           WaitFor([&] { return CoreState(*board_) != "reset"; });
  }

  // True when the counter moves on from its present value.
  bool CounterAdvances() {
    std::uint32_t first = 0;
    if (!ReadWord(*board_, counterAddress(), first)) return false;
    return WaitFor([&] {
      std::uint32_t now = 0;
      return ReadWord(*board_, counterAddress(), now) && now != first;
    });
  }

  // Sets up the trace path by debug writes, as the program's SWV start does, for all ports.
  bool StartItm(TraceCollector &sink) {
    sim::Board &b = *board_;
    std::uint32_t cr = 0, dwt = 0;
    bool ok = WriteWord(b, HW_DEMCR, HW_DEMCR_TRCENA) && ReadWord(b, HW_DBGMCU_CR, cr) &&
              WriteWord(b, HW_DBGMCU_CR, (cr & ~0xD0u) | HW_DBGMCU_CR_TRACE_IOEN) && WriteWord(b, HW_TPIU_CSPSR, 1) &&
              WriteWord(b, HW_TPIU_ACPR, kSwoPrescaler - 1);
    if (!ok) return false;
    b.StartTrace(&sink, kCoreClockHz / kSwoPrescaler);
    return WriteWord(b, HW_TPIU_SPPR, 2) && WriteWord(b, HW_TPIU_FFCR, 0) &&
           WriteWord(b, HW_ITM_LAR, HW_CORESIGHT_UNLOCK_KEY) && WriteWord(b, HW_ITM_TCR, 0x00010005) &&
           WriteWord(b, HW_ITM_TER, 0xFFFFFFFF) && WriteWord(b, HW_ITM_TPR, 0xFFFFFFFF) &&
           ReadWord(b, HW_DWT_CTRL, dwt) && WriteWord(b, HW_DWT_CTRL, (dwt & ~0x800u) | 0x401u);
  }

 private:
  std::uint32_t ramBase_;
  std::unique_ptr<sim::Board> board_;
};

struct DeviceCase {
  const char *name;
  std::uint16_t device;
  std::uint32_t ramBase;
};

void PrintTo(const DeviceCase &value, std::ostream *out) { *out << value.name; }
std::string CaseName(const testing::TestParamInfo<DeviceCase> &info) { return info.param.name; }

class DemoRunTest : public testing::TestWithParam<DeviceCase> {};

// One image per architecture: each board must find its own RAM base from its device ID.
TEST_P(DemoRunTest, CountsAtItsDevicesRamBase) {
  DemoBoard demo(GetParam().device, GetParam().ramBase);
  ASSERT_TRUE(demo.Attach());
  EXPECT_TRUE(demo.CounterAdvances()) << "no counting at 0x" << std::hex << demo.counterAddress();
  EXPECT_EQ(CoreState(demo.board()), "running");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DemoRunTest,
    testing::Values(DeviceCase{"d413_m4", 0x413, HW_RAM_BASE}, DeviceCase{"d460_m0plus", 0x460, HW_RAM_BASE},
                    DeviceCase{"d440_m0", 0x440, HW_RAM_BASE}, DeviceCase{"d410_m3", 0x410, HW_RAM_BASE},
                    DeviceCase{"d451_m7", 0x451, HW_RAM_BASE}, DeviceCase{"d450_m7", 0x450, HW_RAM_BASE_0X450},
                    DeviceCase{"d9a8_m3", 0x9A8, HW_RAM_BASE}),
    CaseName);

class DemoTraceTest : public testing::TestWithParam<DeviceCase> {};

// The device ID in the greeting comes from a different ID register on each of these devices.
TEST_P(DemoTraceTest, GreetsOnPortZeroAndTicksOnPortOne) {
  DemoBoard demo(GetParam().device, GetParam().ramBase);
  ASSERT_TRUE(demo.Attach());
  TraceCollector sink;
  ASSERT_TRUE(demo.StartItm(sink));
  char greeting[64];
  snprintf(greeting, sizeof greeting, "Hello from 0x%03X, tick ([0-9]+)\n", GetParam().device);
  const std::regex greetingLine(greeting), tickLine("Tick ([0-9]+)\n");
  ItmText text;
  EXPECT_TRUE(WaitFor([&] {
    text = DecodeItm(sink.Bytes());
    return std::regex_search(text.port[0], greetingLine) && std::regex_search(text.port[1], tickLine);
  })) << "port 0: "
      << text.port[0] << "\nport 1: " << text.port[1];
  demo.board().StopTrace();

  // The counter starts at 0 and both texts come every 50 ticks.
  for (int port : {0, 1}) {
    const std::string &output = text.port[port];
    const std::regex &line = port == 0 ? greetingLine : tickLine;
    for (auto match = std::sregex_iterator(output.begin(), output.end(), line); match != std::sregex_iterator();
         ++match) {
      EXPECT_EQ(std::stoul((*match)[1]) % 50, 0u) << match->str();
    }
  }
  EXPECT_EQ(text.port[0].find("Tick"), std::string::npos) << "port 1's text on port 0";
  EXPECT_EQ(text.overflows, 0u);
}

INSTANTIATE_TEST_SUITE_P(Devices, DemoTraceTest,
                         testing::Values(DeviceCase{"d413", 0x413, HW_RAM_BASE},
                                         DeviceCase{"d450", 0x450, HW_RAM_BASE_0X450},
                                         DeviceCase{"d9a8", 0x9A8, HW_RAM_BASE}),
                         CaseName);

TEST(DemoCommandTest, FaultLocksTheCoreUp) {
  DemoBoard demo(0x413, HW_RAM_BASE);
  ASSERT_TRUE(demo.Attach());
  ASSERT_TRUE(demo.CounterAdvances());
  ASSERT_TRUE(WriteWord(demo.board(), demo.commandAddress(), HW_DEMO_COMMAND_FAULT));
  EXPECT_TRUE(WaitFor([&] { return CoreState(demo.board()) == "lockup"; })) << CoreState(demo.board());
}

TEST(DemoCommandTest, SleepsBetweenTicksAndKeepsCounting) {
  DemoBoard demo(0x460, HW_RAM_BASE);
  ASSERT_TRUE(demo.Attach());
  ASSERT_TRUE(WriteWord(demo.board(), demo.commandAddress(), HW_DEMO_COMMAND_SLEEP));
  EXPECT_TRUE(WaitFor([&] { return CoreState(demo.board()) == "sleeping"; })) << CoreState(demo.board());
  EXPECT_TRUE(demo.CounterAdvances());
}

TEST(DemoCommandTest, FloodOverflowsTheItm) {
  DemoBoard demo(0x413, HW_RAM_BASE);
  ASSERT_TRUE(demo.Attach());
  TraceCollector sink;
  ASSERT_TRUE(demo.StartItm(sink));
  ASSERT_TRUE(WriteWord(demo.board(), demo.commandAddress(), HW_DEMO_COMMAND_FLOOD_ITM));
  EXPECT_TRUE(WaitFor([&] { return DecodeItm(sink.Bytes()).overflows > 0; }));
  demo.board().StopTrace();
  EXPECT_NE(DecodeItm(sink.Bytes()).port[0].find("...."), std::string::npos);
}

// A started watchdog with a 2 s timeout: refreshed, it never fires; left alone, it resets the board.
TEST(DemoCommandTest, RefreshesTheWatchdogUntilToldNotTo) {
  DemoBoard demo(0x450, HW_RAM_BASE_0X450);
  ASSERT_TRUE(demo.Attach());
  sim::Board &b = demo.board();
  std::uint32_t iwdg = HW_IWDG1_BASE_0X450;
  ASSERT_TRUE(WriteWord(b, iwdg + HW_IWDG_KR, HW_IWDG_KEY_START));
  ASSERT_TRUE(WriteWord(b, iwdg + HW_IWDG_KR, HW_IWDG_KEY_ACCESS));
  ASSERT_TRUE(WriteWord(b, iwdg + HW_IWDG_PR, 2));  // LSI / 16
  ASSERT_TRUE(WriteWord(b, iwdg + HW_IWDG_RLR, 0xFFF));
  ASSERT_TRUE(WriteWord(b, iwdg + HW_IWDG_KR, HW_IWDG_KEY_REFRESH));
  std::uint64_t resets = b.GetStatus().resets;

  std::this_thread::sleep_for(milliseconds(3000));
  EXPECT_EQ(b.GetStatus().resets, resets) << "the watchdog fired although the demo refreshes it";

  ASSERT_TRUE(WriteWord(b, demo.commandAddress(), HW_DEMO_COMMAND_NO_WATCHDOG));
  EXPECT_TRUE(WaitFor([&] { return b.GetStatus().resets > resets; }));
}

}  // namespace
