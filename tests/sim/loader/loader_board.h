// A simulated board behind the simulated probe with one flash loader in its RAM, called as the
// program's loader engine calls it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "target/device_table.h"
#include "target/vortin_dbg.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/test_pattern.h"
#include "tests/sim/loader/loader_image.h"
#include "tests/sim/loader/loader_runner.h"

namespace loadertest {

inline std::filesystem::path FlashLoaderFile(const std::string &name) {
  return std::filesystem::path(DRAVIL_FLASH_LOADER_DIR) / name;
}

inline std::filesystem::path ExternalLoaderFile(const std::string &name) {
  return std::filesystem::path(DRAVIL_EXTERNAL_LOADER_DIR) / name;
}

inline std::uint32_t ByteSum(const std::vector<std::uint8_t> &bytes, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, bytes.size());
  if (from >= to) return 0;
  return std::accumulate(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to),
                         std::uint32_t{0});
}

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) { return TestPattern(size, seed); }

// The program's loader engine over a target-access object of its own; the connection is the test's
// business, so the engine's connection check always passes.
struct AlwaysConnected : WindowHooks {
  bool ConnectionCheck() override { return true; }
  void EnableBankErase(bool) override {}
};

class LoaderBoard {
 public:
  // boardKeys: the [Board1] keys of the simulated board; simulatorKeys: more [Simulator] keys
  // (timing=realistic for the benchmarks).
  explicit LoaderBoard(const std::string &boardKeys, const std::string &simulatorKeys = "")
      : config_("[Simulator]\nstrict=1\n" + simulatorKeys + "\n[Board1]\n" + boardKeys +
                "\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n") {}

  // Opens the probe, enters debug and loads the named flash loader file into the device's RAM, to
  // run on the core behind access port ap (1: 0x495's second core, booted first).
  ::testing::AssertionResult Start(const std::string &loaderFile, std::uint16_t device, std::uint8_t ap = 0) {
    return StartFile(FlashLoaderFile(loaderFile), device, ap);
  }
  // The same with a loader file anywhere (an external loader).
  ::testing::AssertionResult StartFile(const std::filesystem::path &loaderFile, std::uint16_t device,
                                       std::uint8_t ap = 0) {
    LoaderFileError error;
    if (!ReadLoaderImage(loaderFile, image_, error))
      return ::testing::AssertionFailure() << error.message;
    if (link_.Open() != status::kOk) return ::testing::AssertionFailure() << "the probe did not open";
    if (link_.EnterDebug() != status::kOk) return ::testing::AssertionFailure() << "no debug mode";
    if (ap == 1 && link_.WriteDebug(HW_0X495_PWR_CR4, HW_0X495_PWR_CR4_C2BOOT) != status::kOk)
      return ::testing::AssertionFailure() << "the second core did not boot";
    // The core reset of the loader preparation is a software one, so that the board keeps what the
    // test set up around it.
    target_.Settings().access_port = ap;
    target_.Settings().reset_mode = kSoftwareReset;
    if (target_.IdentifyDevice() != status::kOk) return ::testing::AssertionFailure() << "no device answers";
    if (target_.Device().device_id != device)
      return ::testing::AssertionFailure() << std::hex << "the board is 0x" << target_.Device().device_id;
    if (const int rc = runner_.Load(image_); rc != 0)
      return ::testing::AssertionFailure() << "loading " << loaderFile << " gave loader error " << rc;
    return ::testing::AssertionSuccess();
  }

  LoaderRunner &Runner() { return runner_; }
  LoaderEngine &Engine() { return engine_; }
  VortinDBG &Target() { return target_; }
  const LoaderImage &Image() const { return image_; }
  simtest::SimLink &Link() { return link_; }

  // One call that must come back through the breakpoint within the stack the loader may use.
  CallResult Call(const std::string &function, std::vector<std::uint32_t> args) {
    const CallResult r = runner_.Call(function, std::move(args));
    EXPECT_EQ(r.status, status::kOk) << function;
    EXPECT_EQ(r.coreState, kCoreHalted) << function;
    EXPECT_EQ(r.pc, runner_.BreakPointAddress() & ~1u) << function << " did not return to the breakpoint";
    EXPECT_LE(r.stackUsed, 512u) << function;
    return r;
  }
  // The engine runs Init before every erase and, once per transfer, before writing.
  std::uint32_t InitAnd(const std::string &function, std::vector<std::uint32_t> args) {
    if (Call("Init", {1}).r0 != 1) return 0;
    return Call(function, std::move(args)).r0;
  }

  // Programs bytes at address through the loader's buffer, a buffer-full per Write call.
  bool Program(std::uint32_t address, const std::vector<std::uint8_t> &bytes, std::uint32_t voltageRange = 2) {
    if (Call("Init", {1}).r0 != 1) return false;
    const std::uint32_t chunk = runner_.Layout().bufferSize;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
      const std::size_t n = std::min<std::size_t>(chunk, bytes.size() - offset);
      const std::vector<std::uint8_t> part(bytes.begin() + static_cast<long>(offset),
                                           bytes.begin() + static_cast<long>(offset + n));
      if (runner_.WriteBuffer(part) != status::kOk) return false;
      const std::uint32_t at = address + static_cast<std::uint32_t>(offset);
      if (Call("Write", {at, static_cast<std::uint32_t>(n), runner_.Layout().bufferAddress, voltageRange}).r0 != 1)
        return false;
    }
    return true;
  }

  std::vector<std::uint8_t> Read(std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(runner_.Read(address, length, bytes), status::kOk) << std::hex << address;
    return bytes;
  }

 private:
  simtest::SimConfigFile config_;
  ScriptedUserInterface ui_;
  cErrLog log_;
  VortinDBG target_{ui_, {}, log_};
  simtest::SimLink link_{target_.Probe()};
  AlwaysConnected hooks_;
  ExternalLoaderList loaders_;
  std::recursive_mutex displayLock_;
  LoaderEngine engine_{target_, ui_, hooks_, loaders_, displayLock_};
  LoaderImage image_;
  LoaderRunner runner_{target_, engine_};
};

// SectorErase(first, last) and the range [begin, end) it must erase.
struct EraseCase {
  std::uint32_t first, last;
  std::uint32_t begin, end;
};

// An erase that must clear exactly [begin, end) of the memory [low, high), whose erased bytes read
// erased: marks of mark bytes go at both edges of the range, at the given addresses inside it and
// just outside it; erase() must return 1; then the marks inside read erased and the others as they
// were programmed. Returns the marks (address, inside).
struct EraseRange {
  std::uint32_t begin, end;
  std::uint32_t low, high;
  std::uint32_t mark = 16;
  std::uint8_t erased = 0xFF;
  std::vector<std::uint32_t> alsoInside = {};
};

template <typename Erase>
std::vector<std::pair<std::uint32_t, bool>> ExpectEraseOf(LoaderBoard &board, const EraseRange &r, Erase erase) {
  std::vector<std::pair<std::uint32_t, bool>> marks = {{r.begin, true}, {r.end - r.mark, true}};
  for (std::uint32_t at : r.alsoInside) marks.push_back({at, true});
  if (r.begin > r.low) marks.push_back({r.begin - r.mark, false});
  if (r.end < r.high) marks.push_back({r.end, false});
  for (const auto &[at, inside] : marks) {
    if (!board.Program(at, Pattern(r.mark, at))) {
      ADD_FAILURE() << std::hex << "programming the mark at 0x" << at;
      return marks;
    }
  }
  EXPECT_EQ(erase(), 1u);
  for (const auto &[at, inside] : marks) {
    EXPECT_EQ(board.Read(at, r.mark), inside ? std::vector<std::uint8_t>(r.mark, r.erased) : Pattern(r.mark, at))
        << std::hex << "at 0x" << at << (inside ? " (should be erased)" : " (should stay)");
  }
  return marks;
}

// Verify over the 0x200 bytes at at, which hold bytes: equal, with the sum leaving out a lead of 5
// and a pad of 3 bytes; then, with one byte of the buffer changed, that byte's address.
inline void ExpectVerifyOf(LoaderBoard &board, std::uint32_t at, std::vector<std::uint8_t> bytes) {
  ASSERT_EQ(bytes.size(), 0x200u);
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  ASSERT_EQ(board.Runner().WriteBuffer(bytes), status::kOk);
  CallResult r = board.Call("Verify", {at, buffer, 0x200 / 4, 3u << 16 | 5u});
  EXPECT_EQ(r.r0, 0u);
  EXPECT_EQ(r.r1, ByteSum(bytes, 5, 0x200 - 3));
  bytes[0x111] ^= 0x40;
  ASSERT_EQ(board.Runner().WriteBuffer(bytes), status::kOk);
  r = board.Call("Verify", {at, buffer, 0x200 / 4, 0});
  EXPECT_EQ(r.r0, at + 0x111);
}

// The loader fits the RAM of the row's device as the engine plans it: with the full 1024-byte stack
// and the engine's spare, except in the 2 Kbytes of RAM of the smallest devices, where the engine
// gives it half the stack.
inline void ExpectFitsRam(const LoaderImage &image, const DeviceRow &row) {
  RamLayout layout;
  ASSERT_EQ(PlanLoaderRam(row.id, row.ram_base.value_or(0x20000000), row.ram_size, image.CopiedSize(), layout), 0)
      << std::hex << row.id << ": " << std::dec << image.CopiedSize() << " bytes";
  EXPECT_EQ(layout.stackSize, row.ram_size <= 2048 ? 512u : 1024u) << std::hex << row.id;
}

// What a loader file of one run of equal sectors must hold: the record of pages sectors of
// pageSize bytes from 0x08000000 with its erase value, the device's ID in its name, the functions
// the program calls (the bank erases and WriteOB only where the loader has them), the device
// table naming the file, and room in the device's RAM for the loader, its stack and the engine's
// spare.
struct LoaderFileFacts {
  const char *file;
  std::uint16_t device;
  std::uint32_t pages, pageSize;
  std::uint8_t eraseValue;
  bool bankErase;
  bool writeOb = false;  // the file writes option bytes
};

inline void ExpectLoaderFile(const LoaderFileFacts &f) {
  SCOPED_TRACE(f.file);
  LoaderImage image;
  LoaderFileError error;
  ASSERT_TRUE(ReadLoaderImage(FlashLoaderFile(f.file), image, error)) << error.message;
  const StorageInfo &s = image.storage;
  EXPECT_EQ(s.device_type, 1);
  EXPECT_EQ(s.start_address, 0x08000000u);
  EXPECT_EQ(s.device_size, f.pages * f.pageSize);
  EXPECT_EQ(s.erase_value, f.eraseValue);
  EXPECT_EQ(s.sectors, (std::vector<StorageSectorRun>{{f.pages, f.pageSize}}));
  char id[8];
  std::snprintf(id, sizeof id, "0x%03X", static_cast<unsigned>(f.device));
  EXPECT_NE(s.device_name.find(id), std::string::npos) << s.device_name;
  for (const char *function : {"Init", "Write", "SectorErase", "MassErase", "Verify", "CheckSum"}) {
    EXPECT_TRUE(image.Function(function).has_value()) << function;
  }
  EXPECT_EQ(image.Function("EraseBank1").has_value(), f.bankErase);
  EXPECT_EQ(image.Function("EraseBank2").has_value(), f.bankErase);
  EXPECT_EQ(image.Function("WriteOB").has_value(), f.writeOb);
  const DeviceRow *row = FindDeviceRow(f.device);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->loader_file, f.file);
  ExpectFitsRam(image, *row);
}

}  // namespace loadertest
