// Binding the driver library, counting, device information, open and close, against the scripted
// driver loaded through dlopen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/status_code.h"
#include "probe/dbg_dev.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using probe_traffic::VersionBytes;

struct VariantCase {
  const char *variant;
  DbgDev::Flavour flavour;
  std::vector<std::string> openCalls;  // the calls that counting and opening probe 1 make
};

class BindingByVariant : public ::testing::TestWithParam<VariantCase> {};

// Two probes are announced and the second is opened, so a mixed-up index would show in the calls.
// OpenProbe gets no folder because the library is already bound, and it must not count again: the
// expected lists hold one enumeration each.
TEST_P(BindingByVariant, BindsCountsAndOpensThroughTheRightExportSet) {
  const VariantCase &c = GetParam();
  ScriptedDriver driver(c.variant);
  driver.SetProbeCount(2);
  cErrLog log;
  DbgDev dev(0, log);
  int count = -1;
  ASSERT_EQ(dev.EnumerateProbes(driver.Folder(), &count, 0), status::kOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(dev.DriverFlavour(), c.flavour);
  ASSERT_EQ(dev.OpenProbe({}, 1), status::kOk);
  EXPECT_TRUE(dev.IsOpen());
  EXPECT_EQ(dev.CloseProbe(), status::kOk);
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_EQ(driver.Calls(), c.openCalls);
}

const std::vector<std::string> kPrimaryCalls = {
    "Vortin_Reenumerate(0,0)", "Vortin_GetNbDevices(0)", "Vortin_OpenDevice(0,1,0)", "Vortin_SendCommand(1)",
    "Vortin_CloseDevice(1)"};
// This set takes no interface number and looks the device up with VortinMass_Enum_GetDevice before
// opening it.
const std::vector<std::string> kMassCalls = {
    "VortinMass_Enum_Reenumerate()", "VortinMass_Enum_GetNbDevices()", "VortinMass_Enum_GetDevice(1)",
    "VortinMass_OpenDevice(1)",      "VortinMass_SendCommand(1)",      "VortinMass_CloseDevice(1,1)"};

// A library with both sets is bound as primary. One without the exclusive open still counts as
// complete, so that export must stay optional when the calls are resolved.
INSTANTIATE_TEST_SUITE_P(Variants, BindingByVariant,
                         ::testing::Values(VariantCase{"primary", DbgDev::kPrimary, kPrimaryCalls},
                                           VariantCase{"both", DbgDev::kPrimary, kPrimaryCalls},
                                           VariantCase{"mass", DbgDev::kMass, kMassCalls},
                                           VariantCase{"mass_no_exclusive", DbgDev::kMass, kMassCalls}),
                         [](const auto &info) { return std::string(info.param.variant); });

TEST(Binding, LibraryLackingACallOfBothSetsFailsWithoutAMessage) {
  ScriptedDriver driver("incomplete");
  cErrLog log;
  DbgDev dev(0, log);
  EXPECT_EQ(dev.EnumerateProbes(driver.Folder(), nullptr, 0), status::kDriverMissing);
  EXPECT_FALSE(dev.IsBound());
  // Loading worked, so the log tells of it; only the return code and IsBound tell that resolving
  // the calls failed.
  EXPECT_THAT(log.Lines(), ElementsAre("cErrLog::SetLogTraceOn", "VortinUSBDriver.dll loaded"));
  // The library stays loaded and the next call tries to resolve again.
  EXPECT_EQ(dev.EnumerateProbes({}, nullptr, 0), status::kDriverMissing);
  EXPECT_THAT(log.Lines(),
              ElementsAre("cErrLog::SetLogTraceOn", "VortinUSBDriver.dll loaded", "VortinUSBDriver.dll loaded"));
  EXPECT_THAT(driver.Calls(), IsEmpty());
}

TEST(Binding, MissingLibraryIsReportedInBothPlaces) {
  TempFolder empty;
  cErrLog log;
  DbgDev dev(0, log);
  int count = 5;
  // The count starts at 5 to show that a failure writes 0 to it. Both the given folder and the
  // library search path must lack the driver for this to hold.
  EXPECT_EQ(dev.BindAndEnumerate(empty.Path(), &count, 0, 0), status::kDriverMissing);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(log.Lines(), Contains("Failure loading VortinUSBDriver.dll"));
  // Without a folder only the search path is tried.
  DbgDev noFolder(0, log);
  EXPECT_EQ(noFolder.OpenProbe({}, 0), status::kDriverMissing);
}

TEST(Binding, AFolderStartsTheErrorLogAndTheTraceFile) {
  ScriptedDriver driver("primary");
  TempFolder logs;
  // The folder passed to EnumerateProbes is where the driver is loaded from and also where
  // Error.log and trace.log are written, so the library is copied into a folder of the test's own.
  std::filesystem::copy_file(driver.Folder() / "libVortinUSBDriver.so", logs / "libVortinUSBDriver.so");
  {
    // The braces close the stream, so the old text is in the file before the link starts a new log
    // over it.
    std::ofstream old(logs / "Error.log");
    old << "an old connection's dump\n";
  }
  cErrLog log;
  {
    // The link lives in its own block because the checks after it are about what its destructor
    // does.
    DbgDev dev(0, log);
    ASSERT_EQ(dev.EnumerateProbes(logs.Path(), nullptr, 0), status::kOk);
    EXPECT_EQ(ReadFile(logs / "Error.log"), "******** xxx ********\r\n");
    EXPECT_EQ(ReadFile(logs / "trace.log"), "cErrLog::SetLogTraceOn\r\nVortinUSBDriver.dll loaded\r\n");
  }
  // Destroying the probe link dumps the ring and switches tracing off.
  EXPECT_FALSE(log.TraceOn());
  // The dump empties the ring, so its lines are now found in Error.log, followed by the end mark.
  EXPECT_THAT(log.Lines(), IsEmpty());
  const std::string errorLog = ReadFile(logs / "Error.log");
  EXPECT_NE(errorLog.find("\r\ncErrLog::SetLogTraceOn\r\nVortinUSBDriver.dll loaded\r\n**** End of GDI DUMP ****\r\n"),
            std::string::npos)
      << errorLog;
}

TEST(Binding, NoProbeAsksTheDriverAgainEachTimeWithTheLibraryLoadedOnce) {
  TempFolder copy;
  // The driver goes into a folder of the test's own, so that its file can be removed below.
  ScriptedDriver driver("primary", copy.Path());
  driver.SetProbeCount(0);
  cErrLog log;
  DbgDev dev(0, log);
  int count = -1;
  EXPECT_EQ(dev.BindAndEnumerate(copy.Path(), &count, 0, 0), status::kNoUsbProbe);
  EXPECT_EQ(count, 0);
  // A count of zero is not kept as a result, which is why the next call asks the driver again.
  EXPECT_FALSE(dev.IsEnumerated());
  EXPECT_THAT(log.Lines(), Contains("No Vortin device detected on the USB"));

  // The file goes away; the loaded library is still asked, without force too.
  std::filesystem::remove(copy / "libVortinUSBDriver.so");
  EXPECT_EQ(dev.BindAndEnumerate({}, &count, 0, 0), status::kNoUsbProbe);
  driver.SetProbeCount(1);
  EXPECT_EQ(dev.BindAndEnumerate({}, &count, 0, 0), status::kOk);
  EXPECT_EQ(count, 1);
  // Once counted, only force counts again.
  EXPECT_EQ(dev.BindAndEnumerate({}, &count, 0, 0), status::kOk);
  EXPECT_EQ(dev.EnumerateProbes({}, &count, 1), status::kOk);
  // Four pairs of calls for five requests: zero probes twice, one probe, then nothing for the
  // repeat without force, and a last pair for the forced count. The second argument of
  // Vortin_Reenumerate carries the force flag and is 1 only there.
  EXPECT_EQ(driver.Calls(),
            (std::vector<std::string>{"Vortin_Reenumerate(0,0)", "Vortin_GetNbDevices(0)", "Vortin_Reenumerate(0,0)",
                                      "Vortin_GetNbDevices(0)", "Vortin_Reenumerate(0,0)", "Vortin_GetNbDevices(0)",
                                      "Vortin_Reenumerate(0,1)", "Vortin_GetNbDevices(0)"}));
}

TEST(DeviceInfo, SerialTextsOfTheListedProbes) {
  ScriptedDriver driver("primary");
  driver.SetProbeCount(3);
  driver.SetSerial(0, "066DFF485550755187121423");
  driver.SetSerial(1, "303030303030303030303031");
  driver.SetSerial(2, std::string(37, 'S'));  // no room left for a terminator
  cErrLog log;
  DbgDev dev(0, log);
  int count = 0;
  ASSERT_EQ(dev.EnumerateProbes(driver.Folder(), &count, 0), status::kOk);
  std::vector<std::string> serials;
  for (int i = 0; i < count; ++i) {
    std::uint8_t record[vortin::kDeviceInfoSize];
    ASSERT_EQ(dev.GetDeviceInfo(i, record, sizeof record), status::kOk);
    serials.push_back(SerialFromDeviceInfo(record));
  }
  // A serial of 37 characters fills its field, so reading must stop at the field's end and not
  // look for a zero byte.
  EXPECT_THAT(serials, ElementsAre("066DFF485550755187121423", "303030303030303030303031", std::string(37, 'S')));
  // Interface 0, probe 2 and the record size, which the caller passes and which reaches the driver
  // unchanged.
  EXPECT_THAT(driver.Calls(), Contains("Vortin_GetDeviceInfo(0,2,297)"));
}

TEST(DeviceInfo, Failures) {
  ScriptedDriver driver("primary");
  driver.SetProbeCount(2);
  cErrLog log;
  DbgDev dev(0, log);
  std::uint8_t record[vortin::kDeviceInfoSize];
  ASSERT_EQ(dev.EnumerateProbes(driver.Folder(), nullptr, 0), status::kOk);

  // With two probes the valid numbers are 0 and 1. The message gives the highest valid number, not
  // the count, and a negative number gets the same text.
  EXPECT_EQ(dev.GetDeviceInfo(2, record, sizeof record), status::kBadParameter);
  EXPECT_EQ(log.Lines().back(), "Bad Vortin instance id (2 > 1)");
  EXPECT_EQ(dev.GetDeviceInfo(-1, record, sizeof record), status::kBadParameter);
  EXPECT_EQ(log.Lines().back(), "Bad Vortin instance id (-1 > 1)");
  EXPECT_EQ(dev.GetDeviceInfo(0, nullptr, sizeof record), status::kBadParameter);
  EXPECT_EQ(log.Lines().back(), "Bad parameter in GetDeviceInfo (NULL pointer)");
  // The driver reports failure with 0, and that gets a code of its own, apart from the parameter
  // errors.
  driver.SetResult("info", 0);
  EXPECT_EQ(dev.GetDeviceInfo(0, record, sizeof record), status::kNoDeviceInfo);
}

TEST(DeviceInfo, MassFlavourHasNoneButProbeZeroStillOpens) {
  ScriptedDriver driver("mass");
  cErrLog log;
  DbgDev dev(0, log);
  std::uint8_t record[vortin::kDeviceInfoSize];
  ASSERT_EQ(dev.EnumerateProbes(driver.Folder(), nullptr, 0), status::kOk);
  // The request is refused without a call to the driver, and opening must not depend on it.
  EXPECT_EQ(dev.GetDeviceInfo(0, record, sizeof record), status::kNotSupported);
  EXPECT_EQ(dev.OpenProbe({}, 0), status::kOk);
  EXPECT_THAT(driver.Calls(), Not(Contains(StartsWith("VortinMass_GetDeviceInfo"))));
}

TEST(OpenProbe, Failures) {
  ScriptedDriver driver("primary");
  cErrLog log;
  DbgDev dev(0, log);
  // OpenProbe binds and counts by itself when that has not happened yet. With one probe only
  // number 0 is valid, and a wrong number gives kNoProbe here, where GetDeviceInfo gives
  // kBadParameter.
  EXPECT_EQ(dev.OpenProbe(driver.Folder(), 1), status::kNoProbe);
  EXPECT_EQ(log.Lines().back(), "Bad Vortin instance id (1 > 0)");

  driver.SetResult("open", 0);
  EXPECT_EQ(dev.OpenProbe({}, 0), status::kNoProbe);
  EXPECT_EQ(log.Lines().back(), "Vortin device USB connection failure");
  EXPECT_FALSE(dev.IsOpen());

  // The version read fails: the probe is closed again and the read's code returned.
  driver.SetResult("open", 1);
  driver.Answer({0xF1, 0x80}, 0, {});
  // Clears the earlier calls, so the list below shows just this attempt: open, version read,
  // close, with no new count.
  driver.ClearRecords();
  EXPECT_EQ(dev.OpenProbe({}, 0), status::kUsbError);
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_THAT(log.Lines(), Contains("Vortin get version failure"));
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"Vortin_OpenDevice(0,0,0)", "Vortin_SendCommand(0)",
                                                      "Vortin_CloseDevice(0)"}));
}

struct AgeCase {
  int v, j;
  std::uint16_t productId;
  int code;
  const char *generationLine;
  const char *ageLine;  // empty for none
};

class FirmwareAgeAtOpen : public ::testing::TestWithParam<AgeCase> {};

TEST_P(FirmwareAgeAtOpen, GivesItsCodeAndLines) {
  const AgeCase &c = GetParam();
  ScriptedDriver driver("primary");
  driver.SetVersion(VersionBytes(c.v, c.j, c.productId));
  cErrLog log;
  DbgDev dev(0, log);
  EXPECT_EQ(dev.OpenProbe(driver.Folder(), 0), c.code);
  EXPECT_EQ(dev.Version().V, c.v);
  EXPECT_EQ(dev.Version().J, c.j);
  std::vector<std::string> lines = log.Lines();
  // The age line, when there is one, is the last; taking it off leaves the generation line at the
  // end in both cases.
  if (*c.ageLine) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), c.ageLine);
    lines.pop_back();
  }
  EXPECT_EQ(lines.back(), c.generationLine);
  // A probe refused as too old stays open: the caller decides what happens next.
  EXPECT_TRUE(dev.IsOpen());
}

// The rows sit on both sides of the limits: for V1, J10 is too old, J11 and J12 are usable but not
// the latest, and J13 is accepted without a remark; for V2 the step lies between J21 and J22. The
// names built from V and J must stay distinct, as gtest needs unique names within a suite.
INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareAgeAtOpen,
    ::testing::Values(
        AgeCase{1, 10, 0x3744, status::kFirmwareTooOld, "Vortin/V1 device detected",
                "The detected Vexa32 firmware version (V1.J10) is too old for the PC software (V1.J11 min expected): "
                "use VortinUpgrade.exe"},
        AgeCase{1, 11, 0x3744, status::kFirmwareNotLatest, "Vortin/V1 device detected",
                "The detected Vexa32 firmware version (V1.J11) is compatible with PC software but is not the most "
                "recent one"},
        AgeCase{1, 12, 0x3744, status::kFirmwareNotLatest, "Vortin/V1 device detected",
                "The detected Vexa32 firmware version (V1.J12) is compatible with PC software but is not the most "
                "recent one"},
        AgeCase{1, 13, 0x3744, status::kOk, "Vortin/V1 device detected", ""},
        AgeCase{2, 21, 0x3748, status::kFirmwareNotLatest, "Vortin/V2 device detected",
                "The detected Vexa32 firmware version (V2.J21) is compatible with PC software but is not the most "
                "recent one"},
        AgeCase{2, 22, 0x3748, status::kOk, "Vortin/V2 device detected", ""},
        AgeCase{2, 40, 0x374B, status::kOk, "Vortin/V2 device detected", ""}),
    [](const auto &info) { return "V" + std::to_string(info.param.v) + "J" + std::to_string(info.param.j); });

TEST(OpenProbe, AlreadyOpenSendsNothingAndRepeatsTheAgeCheck) {
  ScriptedDriver driver("primary");
  driver.SetVersion(VersionBytes(2, 14, 0x3748));
  cErrLog log;
  DbgDev dev(0, log);
  ASSERT_EQ(dev.OpenProbe(driver.Folder(), 0), status::kFirmwareNotLatest);
  driver.ClearRecords();
  const size_t linesBefore = log.Lines().size();

  EXPECT_EQ(dev.OpenProbe(driver.Folder(), 0), status::kFirmwareNotLatest);
  EXPECT_THAT(driver.Calls(), IsEmpty());
  // One new line only: the age check runs on the version already read, and the generation line is
  // not repeated.
  ASSERT_EQ(log.Lines().size(), linesBefore + 1);
  EXPECT_THAT(log.Lines().back(), StartsWith("The detected Vexa32 firmware version (V2.J14) is compatible"));
}

// The primary set passes exclusiveness as the third argument of its usual open call, while the
// mass set has an export for it. Where that export is absent the plain open is used, but where it
// is present and refuses, the result is kNoProbe and nothing stays open.
TEST(OpenProbe, ExclusiveOpenByFlavour) {
  struct Case {
    const char *variant;
    int exclusiveResult;
    int code;
    std::string openCall;
  };
  for (const Case &c : {Case{"primary", 1, status::kOk, "Vortin_OpenDevice(0,0,1)"},
                        Case{"mass", 1, status::kOk, "VortinMass_OpenDeviceExclusive(0)"},
                        Case{"mass", 0, status::kNoProbe, "VortinMass_OpenDeviceExclusive(0)"},
                        Case{"mass_no_exclusive", 1, status::kOk, "VortinMass_OpenDevice(0)"}}) {
    SCOPED_TRACE(std::string(c.variant) + " " + std::to_string(c.exclusiveResult));
    ScriptedDriver driver(c.variant);
    driver.SetResult("open_exclusive", c.exclusiveResult);
    cErrLog log;
    DbgDev dev(0, log);
    dev.SetExclusiveOpen(true);
    EXPECT_EQ(dev.OpenProbe(driver.Folder(), 0), c.code);
    EXPECT_THAT(driver.Calls(), Contains(c.openCall));
    EXPECT_EQ(dev.IsOpen(), c.code == status::kOk);
    if (c.code != status::kOk) {
      EXPECT_EQ(log.Lines().back(), "Failed opening Vortin device in exclusive mode");
    }
  }
}

TEST(CloseProbe, RefusedCloseIsTracedAndStillCloses) {
  ScriptedDriver driver("primary");
  cErrLog log;
  DbgDev dev(0, log);
  EXPECT_EQ(dev.CloseProbe(), status::kOk);  // nothing open: nothing sent
  ASSERT_EQ(dev.OpenProbe(driver.Folder(), 0), status::kOk);
  driver.SetResult("close", 0);
  // The driver's refusal shows only in the log; the caller gets kOk.
  EXPECT_EQ(dev.CloseProbe(), status::kOk);
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_EQ(log.Lines().back(), "Error closing USB communication");
  EXPECT_EQ(driver.Calls().back(), "Vortin_CloseDevice(0)");
}

TEST(Binding, InterfaceNumberIsZeroInEveryCall) {
  ScriptedDriver driver("primary");
  driver.SetProbeCount(2);
  cErrLog log;
  {
    DbgDev dev(0, log);
    std::uint8_t record[vortin::kDeviceInfoSize];
    ASSERT_EQ(dev.EnumerateProbes(driver.Folder(), nullptr, 0), status::kOk);
    ASSERT_EQ(dev.GetDeviceInfo(1, record, sizeof record), status::kOk);
    ASSERT_EQ(dev.OpenProbe({}, 1), status::kOk);
  }
  std::vector<std::string> withInterface;
  // These two take the probe rather than the interface as their first argument: probe 1 gives
  // Vortin_CloseDevice(1), which the pattern below would reject.
  for (const std::string &call : driver.Calls())
    if (!call.starts_with("Vortin_SendCommand") && !call.starts_with("Vortin_CloseDevice"))
      withInterface.push_back(call);
  EXPECT_THAT(withInterface, Each(StartsWith("Vortin_")));
  // The pattern must match the whole text: a first argument of 0, followed by a comma and more or
  // by the closing bracket.
  EXPECT_THAT(withInterface, Each(::testing::MatchesRegex("Vortin_[A-Za-z]+\\(0(,.*)?\\)")));
  // Destroying the probe link closed the probe.
  EXPECT_EQ(driver.Calls().back(), "Vortin_CloseDevice(1)");
}

}  // namespace
