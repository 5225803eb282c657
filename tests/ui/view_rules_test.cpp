// What a change of the data width does to the view shown, and the width combo's items.
#include <gtest/gtest.h>

#include "ui/views/view_rules.h"

namespace {

// For an unchanged width the table expects no action, shown with three of the views. For a changed
// one the expected action depends on the view alone: 4 to 1 rereads the device, while 2 to 4 ends
// a comparison.
TEST(ViewRules, WidthChangeActionPerView) {
  struct Case {
    CurrentView view;
    int oldWidth, newWidth;
    WidthAction action;
  };
  const Case cases[] = {
      {CurrentView::kDevice, 4, 4, WidthAction::kNone},
      {CurrentView::kFile, 2, 2, WidthAction::kNone},
      {CurrentView::kComparison, 1, 1, WidthAction::kNone},
      {CurrentView::kDevice, 4, 1, WidthAction::kRereadDevice},
      {CurrentView::kExternal, 1, 2, WidthAction::kRereadExternal},
      {CurrentView::kFile, 4, 2, WidthAction::kRedisplayFile},
      {CurrentView::kComparison, 2, 4, WidthAction::kEndComparison},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(WidthChangeAction(c.view, c.oldWidth, c.newWidth), c.action)
        << static_cast<int>(c.view) << ": " << c.oldWidth << " -> " << c.newWidth;
  }
}

// Checks both directions of the mapping, so that items 0, 1 and 2 stand for widths 1, 2 and 4.
TEST(ViewRules, WidthItems) {
  const int widths[] = {1, 2, 4};
  for (int item = 0; item < 3; ++item) {
    EXPECT_EQ(WidthOfItem(item), widths[item]);
    EXPECT_EQ(ItemOfWidth(widths[item]), item);
  }
}

}  // namespace
