// Programming a loaded firmware file into the target and checking it: each segment by the way its
// address takes (the device's flash through its loader, the flash's instruction-bus alias, option
// bytes, OTP, an external memory through its loader, RAM and other memory directly), protection
// lifted first as the user allows, verification chunk by chunk with the loader's Verify or by
// reading everything back at the end, and the time and checksum reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/user_interface.h"
#include "files/file_mng.h"
#include "flash/program_plan.h"
#include "flash/protection_removal.h"
#include "loader/loader_engine.h"
#include "optionbytes/option_bytes.h"
#include "target/vortin_dbg.h"

struct ProgramRequest {
  bool verify = false;
  bool showBoxes = true;  // protection questions are asked
  bool externalMode = false;
  std::filesystem::path externalLoader;
  bool dialogProgress = true;  // progress goes to the program dialog's bar
  bool verifyWhileProgramming = true;
  bool skipErase = false;
  bool skipProtection = false;
  std::uint32_t binaryStart = 0x08000000;  // where a raw binary file goes
};

class FileProgrammer {
 public:
  FileProgrammer(VortinDBG &target, LoaderEngine &loader, OptionBytes &options, ProtectionRemoval &protection,
                 UserInterface &ui)
      : target_(target), loader_(loader), options_(options), protection_(protection), ui_(ui) {}

  // True when the run reached its end, also after a reported erase or write failure that no
  // verification followed (the log says so); false when it stopped: a loader or size problem, a
  // lost board, a declined question, a verification that failed or found a difference.
  bool ProgramFile(const CFileMng &file, const ProgramRequest &request);
  // No checksum can be given for the last run's segments (kept from one run to the next).
  bool NoChecksum() const { return noChecksum_; }

 private:
  struct Segment {
    std::uint32_t start = 0;
    const std::uint8_t *data = nullptr;
    std::uint32_t size = 0;
  };
  enum class Outcome { kDone, kFailed, kStop, kFinished };
  struct Run;

  std::vector<Segment> SegmentsOf(const CFileMng &file, std::uint32_t binaryStart) const;
  void CheckSupplyVoltage();
  bool ProtectionFirst(const CFileMng &file, const std::vector<Segment> &segments, const ProgramRequest &request,
                       bool &wrpLifted);
  // The loader asked for, loaded unless it already is; false after reporting why not.
  bool EnsureLoader(std::uint32_t address, bool byPath, const std::filesystem::path &path);
  // Verification during programming is asked for but the loader has none: it is done afterwards,
  // for the whole run after a flash segment, else for the segment, whose bytes no checksum covers.
  void FallBackWithoutVerify(Run &run, bool flash);
  Outcome FlashBranch(Run &run, const AlignedSegment &segment, bool alias);
  Outcome OptionByteBranch(Run &run, const AlignedSegment &segment, bool firstSegment);
  Outcome ExternalBranch(Run &run, const AlignedSegment &segment);
  Outcome OtpBranch(Run &run, const AlignedSegment &segment);
  Outcome DirectWrite(Run &run, const Segment &segment, bool ram);
  // Writes and checks the chunks of a segment through the loaded loader; erase says whether
  // sectors are erased before they are written.
  Outcome WriteChunks(Run &run, const AlignedSegment &segment, std::uint32_t unit, SectorNumbering &numbering,
                      std::int64_t &lastErased, bool erase, bool byPath, const std::filesystem::path &path,
                      const char *verifyRunFailure);
  bool VerifyAfterwards(Run &run, const std::vector<Segment> &segments);
  void Progress(const Run &run, std::uint64_t done);
  bool Cancelled() const { return loader_.State().cancel; }

  VortinDBG &target_;
  LoaderEngine &loader_;
  OptionBytes &options_;
  ProtectionRemoval &protection_;
  UserInterface &ui_;
  bool noChecksum_ = false;
};
