// What the core asks of the front end that runs it, beyond the user interface: the check that a
// usable target is connected (connecting when none is), and the bank-erase commands' availability.
// The session implements it, so the layers below call it without knowing who answers.
#pragma once

class WindowHooks {
 public:
  virtual ~WindowHooks() = default;

  // True when the target can be used: a connection is checked, or made when there is none. Only
  // on the thread that runs the commands.
  virtual bool ConnectionCheck() = 0;
  // Enables or greys the two bank-erase commands together.
  virtual void EnableBankErase(bool enable) = 0;
};
