// Register blocks made of 32-bit registers, and the single words of a device model that are not
// part of a modelled block (clock enables, flags, sinks, the ID word).
#pragma once

#include <cstdint>

#include "sim/board/device_model.h"
#include "sim/board/mmio.h"

namespace sim {

inline std::uint32_t LaneMask(unsigned size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }

// The bus hands blocks naturally aligned accesses only, so a narrow access touches one register:
// a read returns its lanes, a write changes only the lanes written.
class RegisterBlock : public MmioDevice {
 public:
  std::uint32_t Read(std::uint32_t offset, unsigned size, Initiator who) override {
    return (ReadRegister(offset & ~3u, who) >> (8 * (offset & 3))) & LaneMask(size);
  }
  void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override {
    const unsigned shift = 8 * (offset & 3);
    WriteRegister(offset & ~3u, value << shift, LaneMask(size) << shift, who);
  }

 protected:
  static std::uint32_t Merge(std::uint32_t old, std::uint32_t value, std::uint32_t lanes) {
    return (old & ~lanes) | (value & lanes);
  }
  virtual std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) = 0;
  // value holds the written bytes in their lanes, lanes marks which bytes were written.
  virtual void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) = 0;
};

// A word of RegisterSpec: storage for the writable bits, optionally readable only while a clock
// enable elsewhere is set.
class PlainWord : public RegisterBlock {
 public:
  PlainWord(const RegisterSpec &spec, bool dualCore) : spec_(spec), dualCore_(dualCore) { Reset(); }
  void SetClock(const PlainWord *clock) { clock_ = clock; }
  void Reset() { value_ = spec_.resetValue | (dualCore_ ? spec_.dualCoreBits : 0); }
  std::uint32_t Value() const { return value_; }
  const RegisterSpec &Spec() const { return spec_; }

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator) override {
    if (offset != 0) return 0;
    if (clock_ && (clock_->Value() & spec_.clockMask) == 0) return 0;
    return value_;
  }
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) override {
    if (offset == 0) value_ = Merge(value_, value, lanes & spec_.writeMask);
  }

 private:
  RegisterSpec spec_;
  bool dualCore_;
  const PlainWord *clock_ = nullptr;
  std::uint32_t value_ = 0;
};

// A read-only word: the device ID where the model puts it.
class ConstantWord : public RegisterBlock {
 public:
  explicit ConstantWord(std::uint32_t value) : value_(value) {}

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator) override { return offset == 0 ? value_ : 0; }
  void WriteRegister(std::uint32_t, std::uint32_t, std::uint32_t, Initiator) override {}

 private:
  std::uint32_t value_;
};

}  // namespace sim
