// A probe link opened on the scripted driver, with what a test of its traffic needs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/status_code.h"
#include "probe/dbg_dev.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"

struct ScriptedProbeTest : ::testing::Test {
  ScriptedProbeTest() : driver("primary") {}
  void SetUp() override {
    ASSERT_EQ(dev.OpenProbe(driver.Folder(), 0), status::kOk);
    driver.ClearRecords();
  }
  void UseVersion(int v, int j, std::uint16_t productId = 0x3748) {
    driver.SetVersion(probe_traffic::VersionBytes(v, j, productId));
    ASSERT_EQ(dev.ReadProbeVersion(), status::kOk);
    driver.ClearRecords();
  }
  // One line per block sent since the records were last cleared.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto &s : driver.Blocks()) out.push_back(probe_traffic::Describe(s.block));
    return out;
  }
  bool Traced(const std::string &line) {
    const auto lines = log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  ScriptedDriver driver;
  cErrLog log;
  DbgDev dev{0, log};
};
