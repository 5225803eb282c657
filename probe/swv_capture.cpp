#include "probe/swv_capture.h"

#include <algorithm>
#include <span>
#include <utility>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "probe/probe_capabilities.h"

namespace {

constexpr std::uint8_t kHighestPort = 31;

// The debug unit's trace pin: enabled, in asynchronous mode (trace mode bits 7:6 and bit 4 clear).
constexpr std::uint32_t kDbgmcuAsyncTraceClear = 0xC0u | 0x10u;

constexpr std::uint32_t kTpiuPortSize1 = 1;
constexpr std::uint32_t kTpiuAsyncNrz = 2;
constexpr std::uint32_t kTpiuFormatterOff = 0;

constexpr std::uint32_t kItmTraceBusId1 = 1u << 16;
constexpr std::uint32_t kItmControl = HW_ITM_TCR_ITMENA | HW_ITM_TCR_SYNCENA | kItmTraceBusId1;

// Synchronisation packets tapped at bit 24 of the cycle counter, which runs.
constexpr std::uint32_t kDwtCycCntEna = 1u << 0;
constexpr std::uint32_t kDwtSyncTap24 = 1u << 10;
constexpr std::uint32_t kDwtSyncTapHigh = 1u << 11;

}  // namespace

SwvCapture::SwvCapture(std::function<DbgDev &()> probe, std::function<int(std::uint32_t, std::uint32_t)> writeWord,
                       std::function<std::uint32_t(std::uint32_t)> readWord)
    : probe_(std::move(probe)), writeWord_(std::move(writeWord)), readWord_(std::move(readWord)) {
  text_.reserve(kSwvTextCapacity);
}

int SwvCapture::ModifyTargetWord(std::uint32_t address, std::uint32_t set, std::uint32_t clear) {
  return writeWord_(address, (readWord_(address) & ~clear) | set);
}

int SwvCapture::StartSwvCapture(std::uint32_t systemClock, std::uint8_t port) {
  // A clock of 0 has no bit rate, and a port past 31 no enable bit.
  if (systemClock == 0 || (port > kHighestPort && port != kAllPorts)) return status::kBadParameter;
  // Refused before the target is touched: its trace set-up would serve no capture.
  if (!probe_capabilities::CanCaptureTrace(probe_().Version())) return status::kNotSupported;

  // Whatever comes now is a new stream, which starts between packets.
  running_.store(false);
  readIndex_ = writeIndex_;
  decoder_ = {};
  synchronised_.store(false);

  const SwvClock clock = SwvPrescaler(systemClock);
  prescaler_.store(clock.prescaler);
  swoClock_.store(clock.swoClock);
  if (const int rc = SetUpTarget(clock, port); rc != status::kOk) return rc;
  overflow_.store(false);
  running_.store(true);
  return status::kOk;
}

int SwvCapture::SetUpTarget(const SwvClock &clock, std::uint8_t port) {
  const bool all = port == kAllPorts;
  int rc = writeWord_(HW_DEMCR, HW_DEMCR_TRCENA);
  if (rc == status::kOk) rc = ModifyTargetWord(HW_DBGMCU_CR, HW_DBGMCU_CR_TRACE_IOEN, kDbgmcuAsyncTraceClear);
  if (rc == status::kOk) rc = writeWord_(HW_TPIU_CSPSR, kTpiuPortSize1);
  if (rc == status::kOk) rc = writeWord_(HW_TPIU_ACPR, clock.prescaler - 1);
  if (rc == status::kOk) rc = probe_().StopTrace();
  if (rc == status::kOk) rc = probe_().StartTrace(clock.swoClock, kProbeBufferSize);
  if (rc == status::kOk) rc = writeWord_(HW_TPIU_SPPR, kTpiuAsyncNrz);
  if (rc == status::kOk) rc = writeWord_(HW_TPIU_FFCR, kTpiuFormatterOff);
  if (rc == status::kOk) rc = writeWord_(HW_ITM_LAR, HW_CORESIGHT_UNLOCK_KEY);
  if (rc == status::kOk) rc = writeWord_(HW_ITM_TCR, kItmControl);
  if (rc == status::kOk) rc = writeWord_(HW_ITM_TER, all ? 0xFFFFFFFFu : 1u << port);
  if (rc == status::kOk) rc = writeWord_(HW_ITM_TPR, all ? 0xFFFFFFFFu : 1u << (port >> 3));
  if (rc == status::kOk) rc = ModifyTargetWord(HW_DWT_CTRL, kDwtSyncTap24 | kDwtCycCntEna, kDwtSyncTapHigh);
  return rc;
}

void SwvCapture::StopSwvCapture() {
  probe_().StopTrace();
  running_.store(false);
}

int SwvCapture::FetchSwvData() {
  DbgDev &probe = probe_();
  std::uint16_t waiting = 0;
  if (const int rc = probe.GetTraceBytesAvailable(&waiting); rc != status::kOk) return rc;
  if (waiting == 0) return status::kOk;
  // More than the buffer it was given: the probe's count cannot be trusted.
  if (waiting > kProbeBufferSize) return status::kUnexpectedStatus;

  // What the ring cannot take yet stays in the probe for the next fetch.
  const std::size_t count = std::min<std::size_t>(waiting, kRingSize - 1 - RingUsed());
  if (count == 0) return status::kOk;
  const auto length = static_cast<std::uint16_t>(count);
  if (writeIndex_ + count <= kRingSize) {
    if (const int rc = probe.ReadTraceData(ring_.data() + writeIndex_, length); rc != status::kOk) return rc;
  } else {
    if (const int rc = probe.ReadTraceData(scratch_.data(), length); rc != status::kOk) return rc;
    const std::size_t first = kRingSize - writeIndex_;
    std::copy_n(scratch_.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(writeIndex_));
    std::copy_n(scratch_.begin() + static_cast<std::ptrdiff_t>(first), count - first, ring_.begin());
  }
  writeIndex_ = (writeIndex_ + count) % kRingSize;
  return status::kOk;
}

int SwvCapture::DecodeSwv() {
  const int rc = FetchSwvData();
  const auto decode = [this](std::size_t from, std::size_t to) {
    const SwvDecoded d = DecodeSwvBytes(decoder_, std::span(ring_).subspan(from, to - from), text_);
    if (d.payloadBytes) dataCount_.fetch_add(d.payloadBytes);
    if (d.overflow) overflow_.store(true);
    if (d.synchronised) synchronised_.store(true);
  };
  if (readIndex_ > writeIndex_) {
    decode(readIndex_, kRingSize);
    readIndex_ = 0;
  }
  decode(readIndex_, writeIndex_);
  readIndex_ = writeIndex_;
  return rc;
}

std::string SwvCapture::TakeText() {
  std::string text = std::exchange(text_, {});
  text_.reserve(kSwvTextCapacity);
  return text;
}
