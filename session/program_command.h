// The Program and Program and verify commands: the steps before the program dialog (a modified
// file refused, a file opened when none is, the claim of an external loader at address 0) and
// after it (the programmed range shown, the full flash checksum, reset and run).
#pragma once

#include <string>

#include "session/file_commands.h"

class AppContext;

// What the commands ask of the front end that runs them.
class ProgramCommandView : public virtual FileCommandView {
 public:
  // The target is held for the command, and let go after it.
  virtual void HoldTarget() = 0;
  virtual void ReleaseTarget() = 0;
  // A read the Device Memory view asked for and not yet made is dropped.
  virtual void CancelPendingRead() = 0;
  // Runs the program dialog modally; true when it closed as confirmed.
  virtual bool RunProgramDialog() = 0;
  // The address and size fields take the programmed range and the Device Memory view shows it.
  virtual void ShowProgrammedRange(const std::string &address, const std::string &size) = 0;
};

void RunProgramCommand(AppContext &context, bool verify, ProgramCommandView &view);
