/*
 * Runs CleanHexInput over a table; the x's place counts in the cleaned text, so " 0x 10 " keeps an
 * x found third in the input.
 */
#include <gtest/gtest.h>

#include "common/hex_text.h"

namespace {

TEST(HexText, CleaningKeepsDigitsAndTheSecondPlaceX) {
  const std::pair<const char *, const char *> cases[] = {
      {"0x08000000", "0x08000000"}, {"0x08g0", "0x080"}, {"0X1F", "0X1F"}, {"x12", "12"},
      {"00x1", "001"},              {"1x2x3", "1x23"},   {" 0x 10 ", "0x10"}, {"", ""},
      {"zz", ""},                   {"abcDEF", "abcDEF"},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(CleanHexInput(in), out) << in;
}

}  // namespace
