#include "ui/views/on_demand_reader.h"

#include <algorithm>
#include <cstring>

#include "common/status_code.h"
#include "ui/views/read_requests.h"

OnDemandReader::OnDemandReader(Host &host, std::recursive_mutex &displayLock)
    : host_(host), displayLock_(displayLock) {}

bool OnDemandReader::Idle() const {
  std::lock_guard lock(mutex_);
  // Run empties the slot and sets busy_ under one lock, so a request being handed over never looks
  // idle.
  return !busy_ && !pending_;
}

void OnDemandReader::ResetReadState() {
  std::lock_guard lock(mutex_);
  haveLast_ = false;
  failingAddress_ = 0;
  // Above any 32-bit address, so the first known failure in the new range counts as a lower limit.
  displayLimit_ = UINT64_MAX;
}

std::uint32_t OnDemandReader::FailingAddress() const {
  std::lock_guard lock(mutex_);
  return failingAddress_;
}

void OnDemandReader::Cancel() {
  std::lock_guard lock(mutex_);
  pending_.reset();
  // Marks the tickets issued so far as answered, which frees their waiters at once. A read under
  // way goes on, but its ticket no longer lets it write bytes or change the view.
  cancelledUpTo_ = nextTicket_;
  doneTicket_ = nextTicket_;
  done_.notify_all();
}

std::optional<int> OnDemandReader::Request(MemoryViewBuffer &buffer, std::uint32_t address,
                                           std::chrono::milliseconds wait) {
  Pending request;
  request.buffer = &buffer;
  request.address = address;
  {
    std::lock_guard display(displayLock_);  // taken before the reader's own lock, as the reader does
    request.generation = buffer.generation;
  }
  std::unique_lock lock(mutex_);
  request.ticket = ++nextTicket_;
  pending_ = request;
  loop_.Start([this] { return Round(); });
  loop_.Wake();
  const std::uint64_t ticket = request.ticket;
  if (!done_.wait_for(lock, wait, [&] { return doneTicket_ >= ticket; })) return std::nullopt;
  return result_;
}

void OnDemandReader::Finish(std::uint64_t ticket, int result) {
  std::lock_guard lock(mutex_);
  busy_ = false;
  // Cancel may have answered this ticket already; its late result is then dropped.
  if (ticket > doneTicket_) {
    doneTicket_ = ticket;
    result_ = result;
  }
  done_.notify_all();
}

std::chrono::milliseconds OnDemandReader::Round() {
  Pending request;
  {
    std::lock_guard lock(mutex_);
    if (!pending_) return WorkerLoop::kUntilWoken;
    request = *pending_;
    pending_.reset();
    busy_ = true;
  }
  Finish(request.ticket, Serve(request));
  return std::chrono::milliseconds(0);
}

int OnDemandReader::Serve(const Pending &request) {
  std::uint32_t base = 0, size = 0;
  {
    std::lock_guard display(displayLock_);
    // Base and size are copied under the same lock as this check, so they belong to the generation
    // requested.
    if (request.buffer->generation != request.generation) return status::kOk;  // the range was replaced
    base = request.buffer->base;
    size = request.buffer->size;
  }
  if (std::uint64_t(request.address) >= std::uint64_t(base) + size || request.address < base) return status::kOk;
  if (!host_.ConnectionAlive()) {
    host_.ConnectionLost();
    return status::kNoTarget;
  }
  const auto [first, last] = host_.VisibleRows();
  const std::uint32_t length = ReaderLength(request.address, base, size, first, last);

  ReaderReadResult read;
  bool repeated = false;
  bool current = true;  // the range is still shown and the request was not cancelled
  {
    std::lock_guard lock(mutex_);
    // Asking again for the same address in the same bytes returns the stored status without
    // touching the target. No fault is carried over, so the view is not shrunk or scrolled a
    // second time.
    repeated = haveLast_ && lastAddress_ == request.address && lastGeneration_ == request.generation;
    if (repeated) read.status = lastResult_;
  }
  if (!repeated) {
    scratch_.assign(length, 0);
    read = host_.Read(request.address, length, scratch_.data());
    // A fault outside the range read names no place in it.
    if (read.failingKnown && (read.failingAddress < request.address ||
                              std::uint64_t(read.failingAddress) >= std::uint64_t(request.address) + length)) {
      read.failingKnown = false;
    }
    // Bytes before a known fault are kept: a read at 0x1000 failing at 0x1040 gives 64. A failure
    // with no known place gives none.
    const std::uint32_t good =
        read.status == status::kOk ? length : read.failingKnown ? read.failingAddress - request.address : 0;
    {
      std::lock_guard display(displayLock_);
      std::lock_guard lock(mutex_);
      MemoryViewBuffer &buffer = *request.buffer;
      // Checked again because the range may have been replaced or the request cancelled during the
      // unlocked read. Both locks stay held through the copy, so neither can happen halfway.
      current = buffer.generation == request.generation && request.ticket > cancelledUpTo_;
      const std::uint64_t offset = request.address - buffer.base;
      if (current && good > 0 && offset + good <= buffer.bytes.size()) {
        std::memcpy(buffer.bytes.data() + offset, scratch_.data(), good);
      }
      // Only a read whose bytes landed may be reused, and what a stale read found must not reach
      // the read state of the range shown since.
      if (current) {
        haveLast_ = true;
        lastAddress_ = request.address;
        lastGeneration_ = request.generation;
        lastResult_ = read.status;
      }
    }
  }
  if (!current) return read.status;

  // A USB error says nothing about where memory ends, so it never shrinks the view.
  if (read.status != status::kOk && read.status != status::kUsbError && read.failingKnown) {
    bool shrink = false;
    {
      std::lock_guard lock(mutex_);
      // The limit only moves down: after a failure at 0x2000, one at 0x2400 changes nothing.
      if (read.failingAddress < displayLimit_) {
        displayLimit_ = read.failingAddress;
        failingAddress_ = read.failingAddress;
        shrink = true;
      }
    }
    if (shrink) host_.ShrinkTo(read.failingAddress);
  }
  if (read.status != status::kOk && read.failingKnown && read.failingAddress == request.address) {
    host_.ScrollToTop();
    std::lock_guard lock(mutex_);
    failingAddress_ = request.address;
  }
  return read.status;
}
