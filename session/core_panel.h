// The core panel without its window: the core's registers as texts, the registers the user may
// change with their modified flags, and Halt, Step, Run and the two resets with the checks that
// go with read-out protection. It works on access port 0. The window's panel shows a
// CorePanelState and hands the fields' texts back in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class AppContext;

// The fields, in the core register record's order.
enum CoreField : int {
  kFieldR0 = 0,
  kFieldR14 = 14,
  kFieldApsr,
  kFieldIpsr,
  kFieldEpsr,
  kFieldMsp,
  kFieldPsp,
  kFieldXpsr,
  kFieldPc,
  kCoreFieldCount
};

// The register number a field is written to; -1 for the fields that cannot be changed (R4 to
// R13, APSR, IPSR, EPSR and PSP).
int WritableRegisterOf(int field);

// "0x" and the value in lower-case hexadecimal without leading zeros.
std::string RegisterText(std::uint32_t value);

// The name the panel shows for a core state; nullptr for a state it leaves as it was.
const char *CorePanelStateName(int state);

struct CorePanelState {
  std::array<std::string, kCoreFieldCount> fields;
  std::array<bool, kCoreFieldCount> modified{};
  std::string coreState;
};

class CorePanel {
 public:
  explicit CorePanel(AppContext &context) : context_(context) {}

  // Opening: Read core registers.
  void Open(CorePanelState &state);
  // Halts the core, writes the changed registers and shows them all.
  void ReadCoreRegisters(CorePanelState &state);
  // The user left a field: a register that may be changed is written at once (MSP waits for Read
  // core registers).
  void FieldLeft(CorePanelState &state, int field);

  void Halt(CorePanelState &state);
  void Step(CorePanelState &state);
  void Run(CorePanelState &state);
  void SystemReset(CorePanelState &state);
  void CoreReset(CorePanelState &state);

 private:
  bool WriteField(CorePanelState &state, int field);
  void ShowRegisters(CorePanelState &state);
  void ShowCoreState(CorePanelState &state);
  void ShowUnknown(CorePanelState &state);
  // Runs the core and, when it then runs, marks every register unknown.
  void RunAndShow(CorePanelState &state);
  bool PcInFlashUnderProtection(std::uint32_t limit);

  AppContext &context_;
};
