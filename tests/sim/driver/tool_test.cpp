// vortin-sim, run as its own process, steering the simulator inside this one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/sim/driver/sim_link.h"

namespace {

using simtest::SimConfigFile;
using simtest::SimLink;

// Runs vortin-sim with arguments; its exit code and what it printed.
int RunTool(const std::vector<std::string> &args, std::string &output) {
  std::string command = (simtest::DriverFolder() / "vortin-sim").string();
  for (const std::string &a : args) command += " '" + a + "'";
  command += " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  output.clear();
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Tool, DetachesTheBoardThatATestIsPolling) {
  TempFolder controlFolder;
  SimConfigFile file("[Simulator]\ncontrol_socket=" + controlFolder.Path().string() +
                     "\n[Board1]\ndevice=0x413\npreset=demo\n[Probe1]\nserial=SIMPROBE01\nboard=Board1\n");
  SimLink link;
  ASSERT_EQ(link.Open(), status::kOk);
  ASSERT_EQ(link.EnterDebug(), status::kOk);
  ASSERT_EQ(link.ReadDebug(0xE0042000) & 0xFFF, 0x413u);

  const std::string pid = std::to_string(getpid());
  std::string output;
  ASSERT_EQ(RunTool({"--dir", controlFolder.Path().string(), "--pid", pid, "status"}, output), 0) << output;
  EXPECT_THAT(output, ::testing::HasSubstr("board Board1 device 0x413"));

  std::jthread unplug([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string out;
    RunTool({"--dir", controlFolder.Path().string(), "--pid", pid, "board.detach", "Probe1"}, out);
  });
  // Poll the device ID as the connection watch does, until the target stops answering.
  int rc = status::kOk;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rc == status::kOk && std::chrono::steady_clock::now() < end) {
    std::uint32_t id;
    rc = link.ReadDebug(0xE0042000, id);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(rc, status::kNoTarget);

  // An unknown probe name is an error the tool reports with its exit code.
  EXPECT_EQ(RunTool({"--dir", controlFolder.Path().string(), "--pid", pid, "probe.unplug", "Nobody"}, output), 1);
}

}  // namespace
