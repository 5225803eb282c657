/*
 * Checks BuildLogLine against exact text, with times made by At in place of the clock, and
 * StyleOfLogKind against a table of colours, captions and icons.
 */
#include <gtest/gtest.h>

#include "common/log_line.h"

namespace {

std::tm At(int h, int m, int s) {
  // Zeroes the remaining fields, which a bare declaration would leave undefined.
  std::tm t{};
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

TEST(LogLine, TimeStampAndIndentedContinuationLines) {
  EXPECT_EQ(BuildLogLine("Flash memory erased.", At(9, 5, 0)), "09:05:00 : Flash memory erased.\n");
  EXPECT_EQ(BuildLogLine("Can not read memory!\nDisable Read Out Protection and retry.", At(14, 3, 7)),
            "14:03:07 : Can not read memory!\n                  Disable Read Out Protection and retry.\n");
  // An empty message still gives a stamped, ended line.
  EXPECT_EQ(BuildLogLine("", At(0, 0, 0)), "00:00:00 : \n");
  // The empty middle line gets the indent too.
  EXPECT_EQ(BuildLogLine("a\n\nb", At(23, 59, 59)), "23:59:59 : a\n                  \n                  b\n");
}

TEST(LogLine, KindsLookAndBoxAsTheirTableSays) {
  struct Case {
    int kind;
    bool defaultColour;
    int r, g, b;
    const char *caption;
    BoxIcon icon;
  };
  // Kinds 1 to 6 have colours of their own; 0 and the numbers tried outside the range, 7 and -1,
  // share the default look.
  const Case cases[] = {
      {0, true, 0, 0, 0, "Information", BoxIcon::kInformation},
      {1, false, 0, 69, 255, "Information", BoxIcon::kInformation},
      {2, false, 69, 139, 0, "Information", BoxIcon::kInformation},
      {3, false, 160, 32, 240, "Information", BoxIcon::kInformation},
      {4, false, 255, 127, 80, "Warning", BoxIcon::kWarning},
      {5, false, 255, 10, 10, "Error", BoxIcon::kError},
      {6, false, 238, 130, 238, "Error", BoxIcon::kError},
      {7, true, 0, 0, 0, "Information", BoxIcon::kInformation},
      {-1, true, 0, 0, 0, "Information", BoxIcon::kInformation},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    const LogKindStyle s = StyleOfLogKind(c.kind);
    EXPECT_EQ(s.defaultColour, c.defaultColour);
    // With the default colour the table's zeros are only fillers, so the parts are not compared.
    if (!c.defaultColour) {
      EXPECT_EQ(s.red, c.r);
      EXPECT_EQ(s.green, c.g);
      EXPECT_EQ(s.blue, c.b);
    }
    EXPECT_STREQ(s.caption, c.caption);
    EXPECT_EQ(s.icon, c.icon);
  }
}

}  // namespace
