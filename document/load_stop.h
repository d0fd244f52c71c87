#pragma once
// A document load that can be called off. The thread that opens a document
// installs a LoadStop; the reader passes a checkpoint between records and
// between pictures, and the first checkpoint after a stop was asked for
// ends the load by throwing LoadStopped (not a document error: nothing is
// reported). Threads without one read to the end.
#include <atomic>
#include <cstdint>

// Thrown from a checkpoint of a load that was called off.
struct LoadStopped {};

class LoadStop {
 public:
  // Thread-safe. The number of checkpoints passed before the request.
  uint64_t RequestStop() { return state_.fetch_or(kStopBit) & ~kStopBit; }
  bool StopRequested() const { return (state_.load() & kStopBit) != 0; }
  // Checkpoints passed so far, the one that threw included.
  uint64_t Checkpoints() const { return state_.load() & ~kStopBit; }

  // Counts one; throws LoadStopped when a stop was asked for before it.
  void Checkpoint() {
    if (state_.fetch_add(1) & kStopBit) throw LoadStopped{};
  }

 private:
  // The flag and the count in one word: a request and a checkpoint are
  // ordered exactly, so what was read after a request can be counted.
  static constexpr uint64_t kStopBit = 1ull << 63;
  std::atomic<uint64_t> state_{0};
};

// The calling thread's stop for a scope; the previous one comes back after.
class ScopedLoadStop {
 public:
  explicit ScopedLoadStop(LoadStop* stop);
  ~ScopedLoadStop();
  ScopedLoadStop(const ScopedLoadStop&) = delete;
  ScopedLoadStop& operator=(const ScopedLoadStop&) = delete;

 private:
  LoadStop* previous_;
};

// The calling thread's checkpoint; nothing without an installed stop.
void LoadCheckpoint();
// Whether the calling thread's load has been asked to stop (work too long
// to wait for, a picture's decoding, asks between its rows).
bool LoadStopRequested();
