// The on-demand reader: a worker that reads the rows of a memory view that scrolling brings into
// sight. The window shows a range with only its first rows read; a cell beyond them posts a request
// here and waits (bounded) for the answer. The reader reads the visible rows and two more into a
// scratch buffer and copies them into the view's bytes under the display lock, unless the bytes were
// replaced or the request was cancelled meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/worker_loop.h"
#include "ui/views/memory_view_buffer.h"

// What one read brought: a status code, and where the target stopped answering when it says.
struct ReaderReadResult {
  int status = 0;
  bool failingKnown = false;
  std::uint32_t failingAddress = 0;  // inside the range read, when known
};

class OnDemandReader {
 public:
  // What the reader needs of the window. Every call comes from the reader's thread; the ones that
  // change the window only post the change to the user-interface thread.
  class Host {
   public:
    virtual ~Host() = default;
    // Whether the target still answers. It never connects.
    virtual bool ConnectionAlive() = 0;
    virtual ReaderReadResult Read(std::uint32_t address, std::uint32_t length, std::uint8_t *into) = 0;
    // The grid rows in sight, first and last.
    virtual std::pair<std::uint64_t, std::uint64_t> VisibleRows() = 0;
    // The target stopped answering during a request: the device view becomes invalid.
    virtual void ConnectionLost() = 0;
    // Memory stops being readable at failingAddress: the view shrinks to what lies before it.
    virtual void ShrinkTo(std::uint32_t failingAddress) = 0;
    // Nothing could be read at the request's address.
    virtual void ScrollToTop() = 0;
  };

  OnDemandReader(Host &host, std::recursive_mutex &displayLock);
  ~OnDemandReader() { Stop(); }
  OnDemandReader(const OnDemandReader &) = delete;
  OnDemandReader &operator=(const OnDemandReader &) = delete;

  // Forgets what earlier reads found: a new range is shown.
  void ResetReadState();
  // Reads the visible rows from address into buffer; the thread starts on the first request. Waits
  // up to wait for the answer: its status, or nothing when the wait ran out.
  std::optional<int> Request(MemoryViewBuffer &buffer, std::uint32_t address,
                             std::chrono::milliseconds wait = std::chrono::milliseconds(1000));
  // Ends a pending request: what it still reads reaches no buffer.
  void Cancel();
  // The first address this range could not be read at; 0 when none.
  std::uint32_t FailingAddress() const;
  bool Started() const { return loop_.Started(); }
  // True when no request is being read.
  bool Idle() const;
  // Ends the thread and waits for it; it is not started again.
  void Stop() { loop_.Stop(); }

 private:
  struct Pending {
    MemoryViewBuffer *buffer = nullptr;
    std::uint32_t address = 0;
    std::uint64_t generation = 0;
    std::uint64_t ticket = 0;
  };
  std::chrono::milliseconds Round();
  int Serve(const Pending &request);
  void Finish(std::uint64_t ticket, int result);

  Host &host_;
  std::recursive_mutex &displayLock_;

  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Pending> pending_;
  bool busy_ = false;  // a request is being read; cleared with its answer, so a caller sees both
  std::uint64_t nextTicket_ = 0;
  std::uint64_t doneTicket_ = 0;       // requests up to this one are answered or cancelled
  std::uint64_t cancelledUpTo_ = 0;    // requests up to this one write nothing
  int result_ = 0;
  bool haveLast_ = false;
  std::uint32_t lastAddress_ = 0;
  std::uint64_t lastGeneration_ = 0;
  int lastResult_ = 0;
  std::uint32_t failingAddress_ = 0;
  std::uint64_t displayLimit_ = UINT64_MAX;
  std::vector<std::uint8_t> scratch_;  // the reader thread's own
  WorkerLoop loop_;
};
