#pragma once
// The state one device shares with its voices (inside the sound layer only):
// the OpenAL device and context, the voices, the master level and the
// feeding thread. Every OpenAL call runs under its lock, with the context
// current on the calling thread for that time only, so devices and threads
// never see each other's context.
// OpenAL Soft exports its extensions' entry points.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {
class Buffer;
class Stream;
}  // namespace sound

namespace sound::detail {

class Core {
 public:
  Core() = default;
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  void StartFeeder();
  void StopFeeder();
  // A stream started running.
  void WakeFeeder();
  void PumpAll();

  std::mutex mutex;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  uint32_t rate = 0;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  int32_t masterLevel = 0;
  float masterGain = 1;
  std::vector<Buffer*> buffers;
  std::vector<Stream*> streams;
  std::atomic<int> running{0};
  // A real output that went away (a headset pulled out): its streams stop.
  bool disconnected = false;
  std::atomic<uint64_t> pumps{0};

 private:
  void FeederLoop();

  std::thread feeder_;
  std::mutex feed_mutex_;
  std::condition_variable feed_cv_;
  bool quit_ = false;
};

class Lock {
 public:
  explicit Lock(Core& core) : lock_(core.mutex) { alcSetThreadContext(core.context); }
  ~Lock() { alcSetThreadContext(nullptr); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

// "what: OpenAL error text" for the last error, clearing it; empty when none.
std::string TakeAlError(const char* what);

}  // namespace sound::detail
