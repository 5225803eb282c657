// SwvCapture: the target's printf output over SWO. It sets up the target's trace units and the
// probe's capture, drains the probe's buffer into a ring and decodes the ring into text.
//
// Threads: DecodeSwv, FetchSwvData and TakeText belong to one reader thread. DataCount, Overflow,
// Synchronised, Running, SwoClock and Prescaler may be read from any thread, and ClearDataCount
// called from any. StartSwvCapture runs only while the reader is paused or stopped; StopSwvCapture
// may also meet a reader that is still running.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "probe/dbg_dev.h"
#include "probe/swv_decoder.h"

class SwvCapture {
 public:
  // The stimulus port value that enables every port.
  static constexpr std::uint8_t kAllPorts = 0xFF;
  static constexpr std::size_t kRingSize = 8192;
  // The probe's capture buffer, and the most bytes that may wait in it.
  static constexpr std::uint16_t kProbeBufferSize = 4096;

  // probe: the current probe link (it may be replaced between calls, so it is asked each time).
  // writeWord returns a status code; readWord gives 0xFFFFFFFF when the read failed.
  SwvCapture(std::function<DbgDev &()> probe, std::function<int(std::uint32_t, std::uint32_t)> writeWord,
             std::function<std::uint32_t(std::uint32_t)> readWord);

  // Sets up the trace path for a core clocked at systemClock (Hz) and starts the probe's capture;
  // port is a stimulus port 0 to 31, or kAllPorts. The first failure ends it with its code.
  int StartSwvCapture(std::uint32_t systemClock, std::uint8_t port);
  void StopSwvCapture();
  // Moves the bytes waiting in the probe into the ring.
  int FetchSwvData();
  // FetchSwvData, then decodes what the ring holds; returns the fetch's code.
  int DecodeSwv();

  // The decoded text waiting to be shown; empties it.
  std::string TakeText();
  // Payload bytes decoded since the last ClearDataCount.
  std::uint64_t DataCount() const { return dataCount_.load(); }
  void ClearDataCount() { dataCount_.store(0); }
  bool Overflow() const { return overflow_.load(); }
  bool Synchronised() const { return synchronised_.load(); }
  bool Running() const { return running_.load(); }
  std::uint32_t SwoClock() const { return swoClock_.load(); }  // Hz
  std::uint32_t Prescaler() const { return prescaler_.load(); }

 private:
  int SetUpTarget(const SwvClock &clock, std::uint8_t port);
  int ModifyTargetWord(std::uint32_t address, std::uint32_t set, std::uint32_t clear);
  std::size_t RingUsed() const { return (writeIndex_ + kRingSize - readIndex_) % kRingSize; }

  std::function<DbgDev &()> probe_;
  std::function<int(std::uint32_t, std::uint32_t)> writeWord_;
  std::function<std::uint32_t(std::uint32_t)> readWord_;

  // The reader's own: the raw stream (empty when both indexes meet), the decoder, the text.
  std::array<std::uint8_t, kRingSize> ring_{};
  std::array<std::uint8_t, kProbeBufferSize> scratch_{};
  std::size_t writeIndex_ = 0;
  std::size_t readIndex_ = 0;
  SwvDecoderState decoder_;
  std::string text_;

  std::atomic<std::uint64_t> dataCount_{0};
  std::atomic<bool> overflow_{false};
  std::atomic<bool> synchronised_{false};
  std::atomic<bool> running_{false};
  std::atomic<std::uint32_t> swoClock_{0};
  std::atomic<std::uint32_t> prescaler_{0};
};
