// The probe driver library's call list and the command block it executes.
//
// Shared by the program (which loads the library at run time) and by the simulated driver
// library (which implements exactly these calls). Every call returns 1 for success.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/little_endian.h"

extern "C" {

// Primary export set.
int Vortin_Reenumerate(int iface, int clearFlag);
int Vortin_GetNbDevices(int iface);
int Vortin_GetDeviceInfo(int iface, int index, void *record, int size);
int Vortin_OpenDevice(int iface, int index, int exclusive, void **handle);
int Vortin_CloseDevice(void *handle);
int Vortin_SendCommand(void *handle, void *block, int timeoutMs);

// Mass export set. VortinMass_OpenDeviceExclusive is optional.
int VortinMass_Enum_Reenumerate(void);
int VortinMass_Enum_GetNbDevices(void);
int VortinMass_Enum_GetDevice(int index, void **device);
int VortinMass_GetDeviceInfo(void *device, void *record, int size);
int VortinMass_OpenDevice(void *device, void **handle);
int VortinMass_OpenDeviceExclusive(void *device, void **handle);
int VortinMass_CloseDevice(void *device, void *handle);
int VortinMass_SendCommand(void *device, void *handle, void *block, int timeoutMs);

// Optional: the library's own version as four numbers (major, minor, patch, build).
void Vortin_GetLibraryVersion(int version[4]);

}  // extern "C"

namespace vortin {

// File name of the driver library on this platform.
inline constexpr const char *kDriverLibraryName = "libVortinUSBDriver.so";

// Time limit handed to every send call, in milliseconds.
inline constexpr int kSendTimeoutMs = 5000;

// Device-information record: filled by the driver; only the serial text is read.
inline constexpr int kDeviceInfoSize = 297;
inline constexpr std::size_t kSerialOffset = 260;
inline constexpr std::size_t kSerialMaxBytes = kDeviceInfoSize - kSerialOffset;  // 37

// Direction of a command's data phase.
inline constexpr std::uint8_t kDirToProbe = 0;
inline constexpr std::uint8_t kDirFromProbe = 1;
inline constexpr std::uint8_t kDirFromTrace = 3;

// Command block layout. The data pointer is a native pointer, so the fields after it move with
// the pointer size: 47 bytes on a 64-bit host, 43 on a 32-bit one.
inline constexpr std::size_t kCommandLengthOffset = 0;
inline constexpr std::size_t kCommandBytesOffset = 1;
inline constexpr std::size_t kCommandBytesCount = 16;
inline constexpr std::size_t kDirectionOffset = 17;
inline constexpr std::size_t kDataPointerOffset = 18;
inline constexpr std::size_t kDataPointerSize = sizeof(void *);
inline constexpr std::size_t kDataLengthOffset = kDataPointerOffset + kDataPointerSize;
inline constexpr std::size_t kSenseLengthOffset = kDataLengthOffset + 4;
inline constexpr std::size_t kSenseBytesOffset = kSenseLengthOffset + 1;
inline constexpr std::size_t kSenseBytesCount = 16;
inline constexpr std::size_t kBlockSize = kSenseBytesOffset + kSenseBytesCount;

inline constexpr std::uint8_t kCommandLength = 10;
inline constexpr std::uint8_t kSenseLength = 14;

static_assert(kDirectionOffset == kCommandBytesOffset + kCommandBytesCount);
static_assert(sizeof(void *) != 8 || (kDataLengthOffset == 26 && kSenseLengthOffset == 30 &&
                                      kSenseBytesOffset == 31 && kBlockSize == 47));
static_assert(sizeof(void *) != 4 || (kDataLengthOffset == 22 && kSenseLengthOffset == 26 &&
                                      kSenseBytesOffset == 27 && kBlockSize == 43));

// One command block, held as its bytes and read and written field by field. A fresh block is
// zero-filled; the sense length is always 14.
class CommandBlock {
 public:
  CommandBlock() { bytes_[kSenseLengthOffset] = kSenseLength; }

  std::uint8_t *Bytes() { return bytes_.data(); }
  const std::uint8_t *Bytes() const { return bytes_.data(); }

  std::uint8_t CommandLength() const { return bytes_[kCommandLengthOffset]; }
  void SetCommandLength(std::uint8_t n) { bytes_[kCommandLengthOffset] = n; }

  std::uint8_t Command(std::size_t i) const { return bytes_[kCommandBytesOffset + i]; }
  void SetCommand(std::size_t i, std::uint8_t v) { bytes_[kCommandBytesOffset + i] = v; }
  void SetCommand16(std::size_t i, std::uint16_t v) { StoreLe16(bytes_.data() + kCommandBytesOffset + i, v); }
  void SetCommand32(std::size_t i, std::uint32_t v) { StoreLe32(bytes_.data() + kCommandBytesOffset + i, v); }
  std::uint16_t Command16(std::size_t i) const { return LoadLe16(bytes_.data() + kCommandBytesOffset + i); }
  std::uint32_t Command32(std::size_t i) const { return LoadLe32(bytes_.data() + kCommandBytesOffset + i); }

  std::uint8_t Direction() const { return bytes_[kDirectionOffset]; }
  void SetDirection(std::uint8_t d) { bytes_[kDirectionOffset] = d; }

  void *Data() const {
    void *p = nullptr;
    std::memcpy(&p, bytes_.data() + kDataPointerOffset, kDataPointerSize);
    return p;
  }
  std::uint32_t DataLength() const { return LoadLe32(bytes_.data() + kDataLengthOffset); }
  void SetData(void *data, std::uint32_t length) {
    std::memcpy(bytes_.data() + kDataPointerOffset, &data, kDataPointerSize);
    StoreLe32(bytes_.data() + kDataLengthOffset, length);
  }

  std::uint8_t SenseLength() const { return bytes_[kSenseLengthOffset]; }

 private:
  std::array<std::uint8_t, kBlockSize> bytes_{};
};

// Reads the fields of a block received as raw bytes (the driver side).
inline CommandBlock BlockFromBytes(const void *raw) {
  CommandBlock b;
  std::memcpy(b.Bytes(), raw, kBlockSize);
  return b;
}

}  // namespace vortin
