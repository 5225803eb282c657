// The program dialog's options, which live from one opening to the next and partly in the settings
// file, and the run-wide switches the programming run and other commands read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct ProgramOptions {
  std::string startText = "0x08000000";  // where a raw binary file goes
  bool verify = false;                   // the opening command asks for verification
  bool verifyWhileProgramming = true;
  bool resetOption = true;       // reset and run after programming, as stored
  bool resetBox = true;          // the box's value for this opening
  bool fullChecksumBox = false;  // as stored
  bool fullChecksumOption = false;
  bool skipEraseBox = false;
  bool skipProtectionBox = false;
  // The run goes through one external loader over its memory's range.
  bool externalMode = false;
  std::filesystem::path externalLoader;
  std::uint32_t externalStart = 0;
  std::uint32_t externalSize = 0;
  bool started = false;  // a run was started during this opening

  // Run-wide: what Start took from the boxes, and whether a run is going on.
  bool skipErase = false;
  bool skipProtection = false;
  bool runActive = false;
  // Program and verify has run once (the Delete edit reads it).
  bool programAndVerifyMark = false;
};
