// The user's message for each status code, and the report of a failed operation.
#pragma once

#include "common/user_interface.h"

struct StatusMessage {
  const char *text;  // the user's message
  int kind;          // its log kind: 4 for the firmware warning, 5 for every error
};

// The message of a status code; codes without their own text share "Unexpected error".
StatusMessage MessageOfStatus(int code);

// Logs the code's message with its kind, and its box when popup is set. Success is not reported.
void ReportError(UserInterface &ui, int code, int popup);
