/*
 * Queues captured bytes between the sink that appends them and the reader that takes them out.
 * Each method takes the mutex for its whole body, so a capture and a read may run on different
 * threads.
 */
#include "sim/probe/trace_buffer.h"

#include <algorithm>

namespace sim {

void TraceBuffer::Start(std::size_t capacity) {
  std::lock_guard lock(mutex_);
  bytes_.clear();
  capacity_ = capacity;
  capturing_ = true;
  dropped_ = 0;
}

void TraceBuffer::Stop() {
  std::lock_guard lock(mutex_);
  capturing_ = false;
}

bool TraceBuffer::Capturing() const {
  std::lock_guard lock(mutex_);
  return capturing_;
}

void TraceBuffer::TraceBytes(const std::uint8_t *bytes, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (!capturing_) return;
  // Only unread bytes use up capacity, so a read during a capture makes room again. With capacity
  // 4 and 3 bytes held, 5 arriving bytes store 1 and drop 4.
  const std::size_t room = capacity_ > bytes_.size() ? capacity_ - bytes_.size() : 0;
  const std::size_t taken = std::min(room, count);
  bytes_.insert(bytes_.end(), bytes, bytes + taken);
  dropped_ += count - taken;
}

std::size_t TraceBuffer::Available() const {
  std::lock_guard lock(mutex_);
  return bytes_.size();
}

std::size_t TraceBuffer::Capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

std::size_t TraceBuffer::Read(std::uint8_t *out, std::size_t count) {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(count, bytes_.size());
  std::copy_n(bytes_.begin(), n, out);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::uint64_t TraceBuffer::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace sim
