/*
 * Loads a driver library with dlopen and forwards each call to a function it looks up there by
 * name. The constructors differ in where the library file lies, and all end in Load, which resets
 * the script so that a test starts from the defaults. A test then sets answers, lets the program
 * use the same library file, and reads back blocks and calls. The script and the records live
 * inside the library, not in this object.
 */
#include "tests/support/scripted_driver.h"

#include <dlfcn.h>

#include <sstream>
#include <stdexcept>

#include "tests/support/scripted_driver/scripted_driver_api.h"

std::filesystem::path ScriptedDriver::VariantFolder(const std::string &variant) {
  return std::filesystem::path(DRAVIL_TEST_DRIVER_DIR) / variant;
}

// A copy at its own path is a separate library to the dynamic loader, so its state is not shared
// with other loaded copies.
ScriptedDriver::ScriptedDriver(const std::string &variant) : ownFolder_(std::make_unique<TempFolder>()) {
  folder_ = ownFolder_->Path();
  std::filesystem::copy_file(VariantFolder(variant) / vortin::kDriverLibraryName, folder_ / vortin::kDriverLibraryName);
  Load();
}

// The folder belongs to the caller and may hold a copy from before, hence the overwrite.
ScriptedDriver::ScriptedDriver(const std::string &variant, const std::filesystem::path &folder) : folder_(folder) {
  std::filesystem::copy_file(VariantFolder(variant) / vortin::kDriverLibraryName, folder / vortin::kDriverLibraryName,
                             std::filesystem::copy_options::overwrite_existing);
  Load();
}

ScriptedDriver::ScriptedDriver(const std::string &variant, InPlaceTag) : folder_(VariantFolder(variant)) { Load(); }

// Returning the temporary directly builds it in the caller's object, which is why this compiles
// although copying is deleted.
ScriptedDriver ScriptedDriver::InPlace(const std::string &variant) { return ScriptedDriver(variant, InPlaceTag{}); }

void ScriptedDriver::Load() {
  const std::filesystem::path file = folder_ / vortin::kDriverLibraryName;
  // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("cannot load " + file.string() + ": " + dlerror());
  // Opening a file that is already loaded yields the same library with its old script and records,
  // so they are cleared here.
  Get<decltype(&ScriptedDriver_Reset)>("ScriptedDriver_Reset")();
}

// Runs before the members are destroyed, so the library is closed before a temporary folder of its
// own goes away.
ScriptedDriver::~ScriptedDriver() { dlclose(handle_); }

// The callers take Fn from the API header's declarations, so a changed signature there shows up
// when this is compiled.
template <typename Fn>
Fn ScriptedDriver::Get(const char *name) {
  auto fn = reinterpret_cast<Fn>(dlsym(handle_, name));
  if (!fn) throw std::runtime_error(std::string("scripted driver lacks ") + name);
  return fn;
}

void ScriptedDriver::SetProbeCount(int count) {
  Get<decltype(&ScriptedDriver_SetProbeCount)>("ScriptedDriver_SetProbeCount")(count);
}

void ScriptedDriver::SetSerial(int index, const std::string &bytes) {
  Get<decltype(&ScriptedDriver_SetSerial)>("ScriptedDriver_SetSerial")(index, bytes.data(),
                                                                        static_cast<int>(bytes.size()));
}

void ScriptedDriver::SetResult(const std::string &call, int result) {
  Get<decltype(&ScriptedDriver_SetResult)>("ScriptedDriver_SetResult")(call.c_str(), result);
}

void ScriptedDriver::SetVersion(const std::vector<std::uint8_t> &sixBytes) {
  // The library copies six bytes from a bare pointer and gets no length, so the size has to be
  // checked here.
  if (sixBytes.size() != 6) throw std::invalid_argument("a version record has six bytes");
  Get<decltype(&ScriptedDriver_SetVersion)>("ScriptedDriver_SetVersion")(sixBytes.data());
}

// A negative times lets the answer serve without limit. Answers are tried in the order they were
// added.
void ScriptedDriver::Answer(const std::vector<std::uint8_t> &prefix, int driverResult,
                            const std::vector<std::uint8_t> &data, int times) {
  Get<decltype(&ScriptedDriver_AddAnswer)>("ScriptedDriver_AddAnswer")(
      prefix.data(), static_cast<int>(prefix.size()), driverResult, data.data(), static_cast<int>(data.size()),
      times);
}

// The driver call itself succeeds (1) while the probe reports the status, low byte first: 0x80
// becomes 80 00.
void ScriptedDriver::AnswerStatus(const std::vector<std::uint8_t> &prefix, std::uint16_t word, int times) {
  Answer(prefix, 1, {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)}, times);
}

void ScriptedDriver::SetSendDelayUs(int microseconds) {
  Get<decltype(&ScriptedDriver_SetSendDelayUs)>("ScriptedDriver_SetSendDelayUs")(microseconds);
}

int ScriptedDriver::MaxConcurrentSends() {
  return Get<decltype(&ScriptedDriver_MaxConcurrentSends)>("ScriptedDriver_MaxConcurrentSends")();
}

std::vector<ScriptedDriver::Sent> ScriptedDriver::Blocks() {
  const int count = Get<decltype(&ScriptedDriver_BlockCount)>("ScriptedDriver_BlockCount")();
  auto getBlock = Get<decltype(&ScriptedDriver_GetBlock)>("ScriptedDriver_GetBlock");
  std::vector<Sent> sent(count);
  for (int i = 0; i < count; ++i) {
    // Asked twice per block: the first call copies the block and returns the data's length, the
    // second fills the buffer sized from it. A negative return leaves the data empty.
    const int n = getBlock(i, sent[i].block.Bytes(), vortin::kBlockSize, nullptr, 0);
    sent[i].data.resize(n > 0 ? n : 0);
    getBlock(i, nullptr, 0, sent[i].data.data(), static_cast<int>(sent[i].data.size()));
  }
  return sent;
}

std::vector<std::string> ScriptedDriver::Calls() {
  auto getCalls = Get<decltype(&ScriptedDriver_GetCalls)>("ScriptedDriver_GetCalls");
  // The first call returns the length without the terminator, so one byte is added for it.
  std::string text(getCalls(nullptr, 0) + 1, '\0');
  getCalls(text.data(), static_cast<int>(text.size()));
  std::vector<std::string> lines;
  std::istringstream in(text.c_str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void ScriptedDriver::ClearAnswers() { Get<decltype(&ScriptedDriver_ClearAnswers)>("ScriptedDriver_ClearAnswers")(); }

void ScriptedDriver::ClearRecords() { Get<decltype(&ScriptedDriver_ClearRecords)>("ScriptedDriver_ClearRecords")(); }
