#include <gtest/gtest.h>

#include "ui/views/address_history.h"

namespace {

TEST(AddressHistory, NewestFirstNoneTwiceAtMostEight) {
  std::vector<std::string> history = {"0x20000000", "0x0800abcd"};
  AddToAddressHistory(history, 0x0800ABCD);  // the same address in other letters moves to the top
  EXPECT_EQ(history, (std::vector<std::string>{"0x0800ABCD", "0x20000000"}));
  AddToAddressHistory(history, 0x0800ABCD);
  EXPECT_EQ(history.size(), 2u);

  for (std::uint32_t a = 1; a <= 7; ++a) AddToAddressHistory(history, a * 0x100);
  ASSERT_EQ(history.size(), 8u);
  EXPECT_EQ(history.front(), "0x00000700");
  EXPECT_EQ(history.back(), "0x0800ABCD");  // 0x20000000 was the ninth
  AddToAddressHistory(history, 0x800);  // a ninth address pushes out the oldest
  ASSERT_EQ(history.size(), 8u);
  EXPECT_EQ(history.front(), "0x00000800");
  EXPECT_EQ(history.back(), "0x00000100");
}

}  // namespace
