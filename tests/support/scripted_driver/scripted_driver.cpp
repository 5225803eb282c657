// A driver library for tests: it answers from a script and records everything it is asked.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/vortin_commands.h"
#include "common/vortin_driver.h"
#include "tests/support/scripted_driver/scripted_driver_api.h"

namespace {

constexpr int kMaxProbes = 8;

// An answer for commands that begin with prefix. times counts down to 0, after which the rule is
// skipped but stays in the list; a negative value never runs out.
struct Rule {
  std::vector<unsigned char> prefix;
  int result;
  std::vector<unsigned char> data;
  int times;
};

// data is taken after the block was answered: for a read it holds the answer, for a write what the
// program sent.
struct Record {
  std::array<unsigned char, vortin::kBlockSize> block;
  std::vector<unsigned char> data;
};

// The mutex guards all plain members. The two counters are atomic because Send changes them
// without holding it.
struct State {
  std::mutex mutex;
  int probeCount = 1;
  std::array<std::array<unsigned char, vortin::kDeviceInfoSize>, kMaxProbes> infos{};
  std::array<unsigned char, 6> version{};
  std::map<std::string, int> results;
  std::vector<Rule> rules;
  std::vector<Record> records;
  std::vector<std::string> calls;
  int sendDelayUs = 0;
  std::atomic<int> sending{0};
  std::atomic<int> maxSending{0};
};

// Constructed on first use, so the state exists no matter which static initialiser asks for it
// first.
State &S() {
  static State state;
  return state;
}

// Handles are addresses of these tokens; the index is the probe's.
int openTokens[kMaxProbes];
// A set apart from openTokens, so a device passed where an open handle belongs is not found and
// logs as -1.
int deviceTokens[kMaxProbes];

// Compares addresses without following them, so a null or foreign pointer gives -1.
int IndexOf(const void *handle, const int *tokens) {
  for (int i = 0; i < kMaxProbes; ++i)
    if (handle == &tokens[i]) return i;
  return -1;
}

// The caller holds the mutex, which is not recursive, so nothing called from here may lock it.
// sending is left alone: a Send still under way will decrement it, and zeroing it would make the
// count negative.
void ResetLocked(State &s) {
  s.probeCount = 1;
  for (int i = 0; i < kMaxProbes; ++i) {
    s.infos[i].fill(0);
    // Gives each probe a serial of its own: SCRIPTED followed by its index in 16 digits.
    std::snprintf(reinterpret_cast<char *>(s.infos[i].data()) + vortin::kSerialOffset, vortin::kSerialMaxBytes,
                  "SCRIPTED%016d", i);
  }
  // Second-generation probe, firmware J40: the latest.
  s.version = {0x2A, 0x00, 0x09, 0x12, 0x48, 0x37};
  s.results = {{"open", 1}, {"open_exclusive", 1}, {"close", 1}, {"info", 1}, {"get_device", 1}};
  s.rules.clear();
  s.records.clear();
  s.calls.clear();
  s.sendDelayUs = 0;
  s.maxSending = 0;
}

// Runs when the library is loaded, so the defaults hold even if nobody calls ScriptedDriver_Reset.
struct Initialiser {
  Initialiser() {
    std::lock_guard lock(S().mutex);
    ResetLocked(S());
  }
} initialiser;

// Logs one line of at most 159 characters. It takes the mutex itself, so callers must log before
// they lock. Entry points log before they look up their result, so failed calls are listed too.
void Call(const char *format, auto... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  std::lock_guard lock(S().mutex);
  S().calls.emplace_back(text);
}

// A name that was never set gives 0, because operator[] inserts a zero.
int Result(const char *call) {
  std::lock_guard lock(S().mutex);
  return S().results[call];
}

// A device that IndexOf did not find arrives as -1 and gets 0. The size must match exactly, and a
// scripted "info" result other than 1 is returned without touching the record.
int GetInfo(int index, void *record, int size) {
  State &s = S();
  std::lock_guard lock(s.mutex);
  if (index < 0 || index >= kMaxProbes || !record || size != vortin::kDeviceInfoSize) return 0;
  if (s.results["info"] != 1) return s.results["info"];
  std::memcpy(record, s.infos[index].data(), vortin::kDeviceInfoSize);
  return 1;
}

// Answers one command: counts itself in, waits for the scripted delay, applies the first matching
// rule or the default answer, records the outcome and counts itself out. Both interfaces end up
// here; name and probe serve the log alone, so a handle that was not found (-1) is answered as
// well.
int Send(void *rawBlock, const char *name, int probe) {
  State &s = S();
  const int now = ++s.sending;
  // Raises the maximum to now unless it is already as high. A failed exchange reloads seen: if now
  // is 2 and another thread has just stored 3, then 2 > 3 ends the loop.
  for (int seen = s.maxSending; now > seen && !s.maxSending.compare_exchange_weak(seen, now);) {
  }
  int delay;
  {
    std::lock_guard lock(s.mutex);
    // Copied under the lock, but the wait happens outside it. Sleeping with the mutex held would
    // block other threads from reading the delay and the records.
    delay = s.sendDelayUs;
  }
  if (delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay));

  const vortin::CommandBlock block = vortin::BlockFromBytes(rawBlock);
  auto *data = static_cast<unsigned char *>(block.Data());
  // Without a data buffer the length counts as 0, so nothing below writes or records data.
  const std::uint32_t length = data ? block.DataLength() : 0;
  int result = 1;
  {
    std::lock_guard lock(s.mutex);
    s.calls.push_back(std::string(name) + "(" + std::to_string(probe) + ")");
    const unsigned char *command = block.Bytes() + vortin::kCommandBytesOffset;
    // The oldest rule that is not used up wins, and an empty prefix matches each command.
    auto rule = std::find_if(s.rules.begin(), s.rules.end(), [&](const Rule &r) {
      return r.times != 0 && std::equal(r.prefix.begin(), r.prefix.end(), command);
    });
    // Any direction other than to the probe is treated as a read.
    const bool fromProbe = block.Direction() != vortin::kDirToProbe;
    if (rule != s.rules.end()) {
      // Negative counts are not touched, which keeps those rules unlimited.
      if (rule->times > 0) --rule->times;
      result = rule->result;
      if (fromProbe && length) {
        // Clears the buffer first, so a short answer is followed by zeros and a long one is cut.
        // The status answer 80 00 to an 8-byte read gives those two bytes and six zeros. For a
        // write the rule changes just the result.
        std::memset(data, 0, length);
        std::copy_n(rule->data.begin(), std::min<std::size_t>(length, rule->data.size()), data);
      }
    } else if (fromProbe && length) {
      std::memset(data, 0, length);
      // A version record carries no status, so its bytes start at 0. Other reads of two bytes or
      // more get the OK status in byte 0 and zeros after it.
      if (command[0] == vortin::kCmdVersion && command[1] == vortin::kVersionRead) {
        std::memcpy(data, s.version.data(), std::min<std::size_t>(length, s.version.size()));
      } else if (length >= 2) {
        data[0] = static_cast<unsigned char>(vortin::kStatusOk);
      }
    }
    // Recorded under the same lock as the log line and the answer, so concurrent sends keep the
    // same order in both lists.
    Record record;
    std::memcpy(record.block.data(), rawBlock, vortin::kBlockSize);
    if (data) record.data.assign(data, data + length);
    s.records.push_back(std::move(record));
  }
  // Each path must get here; a return further up would leave the send counted as under way.
  --s.sending;
  return result;
}

}  // namespace

extern "C" {

// C linkage and default visibility let this function be looked up by its plain name in the loaded
// library.
__attribute__((visibility("default"))) int Vortin_Reenumerate(int iface, int clearFlag) {
  Call("Vortin_Reenumerate(%d,%d)", iface, clearFlag);
  return 1;
}

__attribute__((visibility("default"))) int Vortin_GetNbDevices(int iface) {
  Call("Vortin_GetNbDevices(%d)", iface);
  // Locked after Call, which takes the same mutex.
  std::lock_guard lock(S().mutex);
  return S().probeCount;
}

__attribute__((visibility("default"))) int Vortin_GetDeviceInfo(int iface, int index, void *record, int size) {
  Call("Vortin_GetDeviceInfo(%d,%d,%d)", iface, index, size);
  return GetInfo(index, record, size);
}

__attribute__((visibility("default"))) int Vortin_OpenDevice(int iface, int index, int exclusive, void **handle) {
  Call("Vortin_OpenDevice(%d,%d,%d)", iface, index, exclusive);
  const int result = Result("open");
  // The caller's handle is written when the scripted result is 1 and the index is in range;
  // otherwise it keeps its value.
  if (result == 1 && index >= 0 && index < kMaxProbes) *handle = &openTokens[index];
  return result;
}

__attribute__((visibility("default"))) int Vortin_CloseDevice(void *handle) {
  Call("Vortin_CloseDevice(%d)", IndexOf(handle, openTokens));
  return Result("close");
}

__attribute__((visibility("default"))) int Vortin_SendCommand(void *handle, void *block, int timeoutMs) {
  (void)timeoutMs;
  // Send writes the log line itself, together with the block's record, so Call is not used here.
  return Send(block, "Vortin_SendCommand", IndexOf(handle, openTokens));
}

__attribute__((visibility("default"))) int VortinMass_Enum_Reenumerate(void) {
  Call("VortinMass_Enum_Reenumerate()");
  return 1;
}

__attribute__((visibility("default"))) int VortinMass_Enum_GetNbDevices(void) {
  Call("VortinMass_Enum_GetNbDevices()");
  std::lock_guard lock(S().mutex);
  return S().probeCount;
}

// This interface works in two steps: the device handed out here is what the info, open, close and
// send functions below expect.
__attribute__((visibility("default"))) int VortinMass_Enum_GetDevice(int index, void **device) {
  Call("VortinMass_Enum_GetDevice(%d)", index);
  const int result = Result("get_device");
  if (result == 1 && index >= 0 && index < kMaxProbes) *device = &deviceTokens[index];
  return result;
}

__attribute__((visibility("default"))) int VortinMass_GetDeviceInfo(void *device, void *record, int size) {
  const int index = IndexOf(device, deviceTokens);
  Call("VortinMass_GetDeviceInfo(%d,%d)", index, size);
  return GetInfo(index, record, size);
}

__attribute__((visibility("default"))) int VortinMass_OpenDevice(void *device, void **handle) {
  const int index = IndexOf(device, deviceTokens);
  Call("VortinMass_OpenDevice(%d)", index);
  const int result = Result("open");
  if (result == 1 && index >= 0) *handle = &openTokens[index];
  return result;
}

__attribute__((visibility("default"))) int VortinMass_OpenDeviceExclusive(void *device, void **handle) {
  const int index = IndexOf(device, deviceTokens);
  Call("VortinMass_OpenDeviceExclusive(%d)", index);
  // Has a result of its own, so a test can refuse exclusive opening while the plain one still
  // succeeds.
  const int result = Result("open_exclusive");
  if (result == 1 && index >= 0) *handle = &openTokens[index];
  return result;
}

__attribute__((visibility("default"))) int VortinMass_CloseDevice(void *device, void *handle) {
  // Both indexes are logged, so a test can see whether device and handle belong to the same probe.
  Call("VortinMass_CloseDevice(%d,%d)", IndexOf(device, deviceTokens), IndexOf(handle, openTokens));
  return Result("close");
}

__attribute__((visibility("default"))) int VortinMass_SendCommand(void *device, void *handle, void *block,
                                                                  int timeoutMs) {
  (void)timeoutMs;
  (void)device;
  return Send(block, "VortinMass_SendCommand", IndexOf(handle, openTokens));
}

__attribute__((visibility("default"))) void ScriptedDriver_Reset(void) {
  std::lock_guard lock(S().mutex);
  ResetLocked(S());
}

__attribute__((visibility("default"))) void ScriptedDriver_SetProbeCount(int count) {
  std::lock_guard lock(S().mutex);
  S().probeCount = count;
}

__attribute__((visibility("default"))) void ScriptedDriver_SetSerial(int index, const char *bytes, int length) {
  std::lock_guard lock(S().mutex);
  if (index < 0 || index >= kMaxProbes) return;
  unsigned char *serial = S().infos[index].data() + vortin::kSerialOffset;
  // Cleared first so that nothing of a longer old serial remains. A serial that fills the whole
  // field has no terminator.
  std::memset(serial, 0, vortin::kSerialMaxBytes);
  std::memcpy(serial, bytes, std::clamp<std::size_t>(length, 0, vortin::kSerialMaxBytes));
}

// Names are not checked. The ones looked up are open, open_exclusive, close, info and get_device.
__attribute__((visibility("default"))) void ScriptedDriver_SetResult(const char *call, int result) {
  std::lock_guard lock(S().mutex);
  S().results[call] = result;
}

__attribute__((visibility("default"))) void ScriptedDriver_SetVersion(const unsigned char *bytes) {
  std::lock_guard lock(S().mutex);
  std::memcpy(S().version.data(), bytes, S().version.size());
}

// Appended at the end, so two answers for one prefix with times 1 are given in the order added,
// then the default returns. Prefix bytes after the sixteenth are dropped.
__attribute__((visibility("default"))) void ScriptedDriver_AddAnswer(const unsigned char *prefix, int prefixLength,
                                                                     int driverResult, const unsigned char *data,
                                                                     int dataLength, int times) {
  Rule rule{{prefix, prefix + std::clamp(prefixLength, 0, 16)}, driverResult, {}, times};
  if (data && dataLength > 0) rule.data.assign(data, data + dataLength);
  std::lock_guard lock(S().mutex);
  S().rules.push_back(std::move(rule));
}

// Later commands get the default answers again; records, results and the version stay.
__attribute__((visibility("default"))) void ScriptedDriver_ClearAnswers(void) {
  std::lock_guard lock(S().mutex);
  S().rules.clear();
}

__attribute__((visibility("default"))) void ScriptedDriver_SetSendDelayUs(int microseconds) {
  std::lock_guard lock(S().mutex);
  S().sendDelayUs = microseconds;
}

__attribute__((visibility("default"))) int ScriptedDriver_MaxConcurrentSends(void) { return S().maxSending; }

__attribute__((visibility("default"))) int ScriptedDriver_BlockCount(void) {
  std::lock_guard lock(S().mutex);
  return static_cast<int>(S().records.size());
}

__attribute__((visibility("default"))) int ScriptedDriver_GetBlock(int index, unsigned char *block, int blockSize,
                                                                   unsigned char *data, int dataSize) {
  std::lock_guard lock(S().mutex);
  if (index < 0 || index >= static_cast<int>(S().records.size())) return -1;
  // A reference into the vector, valid while the lock keeps other threads from adding records.
  const Record &r = S().records[index];
  if (block) std::memcpy(block, r.block.data(), std::min<std::size_t>(blockSize, r.block.size()));
  const int n = std::min(dataSize, static_cast<int>(r.data.size()));
  if (data && n > 0) std::memcpy(data, r.data.data(), n);
  // Returns the full data length even if less was copied, so a call with a null buffer serves to
  // ask for the size.
  return static_cast<int>(r.data.size());
}

__attribute__((visibility("default"))) int ScriptedDriver_GetCalls(char *out, int size) {
  std::lock_guard lock(S().mutex);
  std::string text;
  for (const std::string &c : S().calls) text += c + "\n";
  // Cuts the text to size - 1 characters and terminates it; the length returned below is that of
  // the whole text, without the terminator.
  if (out && size > 0) std::snprintf(out, size, "%s", text.c_str());
  return static_cast<int>(text.size());
}

__attribute__((visibility("default"))) void ScriptedDriver_ClearRecords(void) {
  std::lock_guard lock(S().mutex);
  S().records.clear();
  S().calls.clear();
  // The maximum starts afresh, while sends under way stay counted. The scripted answers and
  // results are kept.
  S().maxSending = 0;
}

}  // extern "C"
