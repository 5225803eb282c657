/*
 * Maps the current view to what a new data width requires, and combo items to widths; unknown
 * items count as 4 bytes.
 */
#include "ui/views/view_rules.h"

WidthAction WidthChangeAction(CurrentView view, int oldWidth, int newWidth) {
  // Tested first, so choosing the same width again doesn't end a comparison.
  if (oldWidth == newWidth) return WidthAction::kNone;
  switch (view) {
    case CurrentView::kFile: return WidthAction::kRedisplayFile;
    case CurrentView::kComparison: return WidthAction::kEndComparison;
    case CurrentView::kExternal: return WidthAction::kRereadExternal;
    case CurrentView::kDevice: break;
  }
  return WidthAction::kRereadDevice;
}

int WidthOfItem(int item) { return item == 0 ? 1 : item == 1 ? 2 : 4; }
int ItemOfWidth(int width) { return width == 1 ? 0 : width == 2 ? 1 : 2; }
