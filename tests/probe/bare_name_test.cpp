// Run with the primary variant's folder on the library search path.
#include <gtest/gtest.h>

#include "common/status_code.h"
#include "probe/dbg_dev.h"
#include "tests/support/scripted_driver.h"

namespace {

TEST(BareName, TheSearchPathComesBeforeTheFolder) {
  ScriptedDriver primary = ScriptedDriver::InPlace("primary");
  cErrLog log;
  DbgDev dev(0, log);
  // The folder holds the mass-only variant; the library found by its bare name wins.
  ASSERT_EQ(dev.EnumerateProbes(ScriptedDriver::VariantFolder("mass"), nullptr, 0), status::kOk);
  EXPECT_EQ(dev.DriverFlavour(), DbgDev::kPrimary);
  EXPECT_EQ(primary.Calls().front(), "Vortin_Reenumerate(0,0)");
}

TEST(BareName, NoFolderIsNeeded) {
  ScriptedDriver primary = ScriptedDriver::InPlace("primary");
  cErrLog log;
  DbgDev dev(0, log);
  EXPECT_EQ(dev.OpenProbe({}, 0), status::kOk);
}

}  // namespace
