#include "common/text_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCase, NamesMatchIgnoringTheCaseOfAsciiLettersOnly) {
  struct Case {
    const char *a, *b;
    bool equal;
  };
  const Case cases[] = {
      {"Settings", "settings", true},
      {"SWD_CLOCK", "swd_Clock", true},
      {"0x0800ABCD", "0X0800abcd", true},
      {"", "", true},
      {"fast", "fast ", false},
      {"fast", "fas", false},
      {"[a]", "{A}", false},     // the neighbours of the letters in ASCII
      {"@", "`", false},
      {"\xC4", "\xE4", false},  // no letters outside ASCII, whatever the locale
  };
  for (const Case &c : cases) EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  static_assert(EqualsNoCase("Realistic", "REALISTIC"));
}

TEST(TextCase, LowerCaseChangesAsciiCapitalsAndNothingElse) {
  EXPECT_EQ(LowerCase(".HEX"), ".hex");
  EXPECT_EQ(LowerCase("Probe1.S19"), "probe1.s19");
  EXPECT_EQ(LowerCase(""), "");
  EXPECT_EQ(LowerCase("@[`{ 09_-"), "@[`{ 09_-");
  EXPECT_EQ(LowerCase("\xC4\xD6"), "\xC4\xD6");
  const std::string withNul("A\0B", 3);
  EXPECT_EQ(LowerCase(withNul), std::string("a\0b", 3));
}

}  // namespace
