/*
 * Checks how status codes become messages and how these reach the user. A lookup gives each code a
 * text and a log kind, falling back to a general error for codes without a text; the report
 * function sends that text to the log and, if asked, to a message box. A scripted interface
 * records both in order.
 */
#include "target/error_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/status_code.h"
#include "tests/support/scripted_user_interface.h"

namespace {

TEST(ErrorMessages, EveryCodeHasItsMessageAndKind) {
  struct Case {
    int code;
    const char *text;
  };
  const Case cases[] = {
      {1, "No Vortin detected"},
      {2, "Failure loading VortinUSBDriver.dll"},
      {3, "Vortin USB communication error"},
      {4, "No target connected"},
      {5, "No more hardware breakpoints"},
      {6, "Bad breakpoint address"},
      {7, "Unknown target connected"},
      {8, "Failure opening flash loader"},
      {9, "Failure reading flash loader"},
      {10, "Failure running flash loader"},
      {11, "Flash programming error"},
      {12, "Memory verification error"},
      {13, "Timeout during flash programming"},
      {14, "Old Vortin firmware detected. Please upgrade it."},
      {15, "Firmware out of date"},
      {16, "Can't reset the core"},
      {17, "Core is held in reset"},
      {18, "Can't halt the core"},
      {19, "Internal command error"},
      {20, "Internal parameter error"},
      {25, "Memory-Loader error"},
  };
  // Code 15 is the one logged as kind 4; the others have kind 5.
  for (const Case &c : cases) {
    EXPECT_STREQ(MessageOfStatus(c.code).text, c.text) << c.code;
    EXPECT_EQ(MessageOfStatus(c.code).kind, c.code == 15 ? 4 : 5) << c.code;
  }
  // Every code without a text of its own, in the middle of the table and beyond it.
  for (int code : {21, 22, 23, 24, 26, 27, 28, 31, 32, 33, 34, 35, 99, -1}) {
    // The lookup must cope with gaps, with codes past the end and with -1.
    EXPECT_STREQ(MessageOfStatus(code).text, "Unexpected error") << code;
    EXPECT_EQ(MessageOfStatus(code).kind, 5) << code;
  }
}

// A recorded log line shows the kind, the box argument and the text. The box comes before its log
// line, and kOk leaves no trace at all.
TEST(ErrorMessages, ReportLogsWithTheBoxWhenAskedAndNothingForSuccess) {
  ScriptedUserInterface ui;
  ReportError(ui, status::kOk, 1);
  ReportError(ui, status::kFirmwareNotLatest, 0);
  ReportError(ui, status::kHaltFailed, 1);
  EXPECT_THAT(ui.Calls(), ::testing::ElementsAre("log 4 0 Firmware out of date", "box Error Can't halt the core",
                                                 "log 5 1 Can't halt the core"));
  // While quiet the line is logged, but no box is shown.
  ui.SetQuiet(true);
  ReportError(ui, status::kNoTarget, 1);
  EXPECT_EQ(ui.Calls().back(), "log 5 1 No target connected");
  // Still the single box from before, of the halt failure.
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

}  // namespace
