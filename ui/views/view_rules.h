// Which view the window shows and what a change of the data width does to it.
#pragma once

#include "ui/views/view_snapshot.h"

enum class WidthAction {
  kNone,            // the width did not change
  kRedisplayFile,   // the Binary File view is built again
  kEndComparison,   // the comparison ends and its view returns
  kRereadExternal,  // the External memory view is read again in the new width
  kRereadDevice,    // the Device Memory view is read again in the new width
};

WidthAction WidthChangeAction(CurrentView view, int oldWidth, int newWidth);

// Bytes per value of a width combo item (0: 8 bits, 1: 16 bits, 2: 32 bits) and back.
int WidthOfItem(int item);
int ItemOfWidth(int width);
