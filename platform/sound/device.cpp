/*
 * Opens an OpenAL output, real or loopback, makes its voices and keeps its streams fed. The Device
 * and its buffers share one Core through a shared_ptr, so the context and device close only when
 * the last owner goes. Volume changes, StopAll and PumpAll walk the core's lists of voices under
 * the core's lock. Open starts a feeder thread that runs PumpAll while streams run; a loopback
 * device has no thread, and its caller alternates Pump and Render.
 */
#include "platform/sound/device.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/sound/al_core.h"
#include "platform/sound/levels.h"
#include "platform/sound/library_messages.h"

namespace sound {

namespace detail {

namespace {
// How often a real device's thread feeds its running streams; four chunks
// of about 100 ms are queued, so this leaves ample margin.
constexpr std::chrono::milliseconds kFeedInterval{25};
}  // namespace

std::string TakeAlError(const char* what) {
  const ALenum e = alGetError();
  if (e == AL_NO_ERROR) return {};
  const ALchar* text = alGetString(e);
  return std::string(what) + ": " + (text ? text : "OpenAL error");
}

// The feeder uses the context and the device, so it is joined first; the context then goes before
// the device it belongs to. Either may be null after a failed opening.
Core::~Core() {
  StopFeeder();
  alcSetThreadContext(nullptr);
  if (context) alcDestroyContext(context);
  if (device) alcCloseDevice(device);
}

void Core::StartFeeder() { feeder_ = std::thread([this] { FeederLoop(); }); }

void Core::StopFeeder() {
  // Both ~Device and ~Core call this, and a loopback core never starts a thread; with nothing to
  // join the call does nothing.
  if (!feeder_.joinable()) return;
  {
    // Set under the mutex, so the change cannot fall between the feeder's test of quit_ and its
    // going to sleep, where the notify would be lost.
    std::lock_guard<std::mutex> lk(feed_mutex_);
    quit_ = true;
  }
  feed_cv_.notify_all();
  feeder_.join();
}

// Expects running to be raised already. Taking and releasing the mutex waits until the feeder is
// either asleep or yet to test running, so the notify cannot be missed.
void Core::WakeFeeder() {
  if (!feeder_.joinable()) return;
  { std::lock_guard<std::mutex> lk(feed_mutex_); }
  feed_cv_.notify_all();
}

void Core::FeederLoop() {
  std::unique_lock<std::mutex> lk(feed_mutex_);
  while (!quit_) {
    // Asleep while nothing runs: no stream, no wake-ups.
    feed_cv_.wait(lk, [this] { return quit_ || running.load() > 0; });
    if (quit_) break;
    // feed_mutex_ is not held while PumpAll takes the core's mutex, so a thread that holds the
    // core's mutex can call WakeFeeder without a deadlock.
    lk.unlock();
    PumpAll();
    lk.lock();
    // Only quit_ ends this pause early; a WakeFeeder during it does not shorten the interval.
    feed_cv_.wait_for(lk, kFeedInterval, [this] { return quit_; });
  }
}

void Core::PumpAll() {
  pumps.fetch_add(1);
  Lock lock(*this);
  // A loopback device has no output to lose. Once disconnected is set the query is skipped, so the
  // message is not repeated at each pump.
  if (!loopback && !disconnected) {
    // Starts as true, so a query that writes nothing counts as connected.
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    if (!connected) {
      disconnected = true;
      std::fprintf(stderr, "driftpane: the sound output went away; playing on without sound\n");
      std::fflush(stderr);
    }
  }
  // Nothing it feeds would ever play: the streams stop rather than spin.
  if (disconnected) {
    for (Stream* s : streams) s->StopLocked();
    return;
  }
  for (Stream* s : streams) s->PumpLocked();
}

}  // namespace detail

namespace {

// Asks only whether the directory exists, not whether a card in it works.
bool HasSoundCard() { return access("/dev/snd", F_OK) == 0; }

// PulseAudio's or PipeWire's socket, where their clients look first.
bool HasSoundServer() {
  // A server named here is taken as present without trying to reach it; the answer only chooses
  // the wording of NoOutputReason.
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  // With XDG_RUNTIME_DIR at /run/user/1000 the first path tried is /run/user/1000/pulse/native.
  for (const char* socket : {"/pulse/native", "/pipewire-0"})
    if (access((std::string(runtime) + socket).c_str(), F_OK) == 0) return true;
  return false;
}

std::string AlcErrorText(ALCdevice* device) {
  const ALCenum e = alcGetError(device);
  const ALCchar* text = alcGetString(device, e);
  return text && *text ? text : "unknown error";
}

}  // namespace

Device::Device(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}

Device::~Device() {
  // The thread is joined first, so no pump of its own can run during or after StopAll.
  core_->StopFeeder();
  StopAll();
}

std::unique_ptr<Device> Device::Open(std::string* why) {
  auto core = std::make_shared<detail::Core>();
  std::string output;
  {
    LibraryMessagesMuted muted;
    core->device = alcOpenDevice(nullptr);
    if (!core->device) {
      const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
      if (name) output = name;
    }
  }
  if (!core->device) {
    if (why) *why = NoOutputReason(HasSoundCard(), HasSoundServer(), output);
    return nullptr;
  }
  core->context = alcCreateContext(core->device, nullptr);
  // Returning drops the core, whose destructor closes the device opened above.
  if (!core->context) {
    if (why) *why = "the output refuses a context: " + AlcErrorText(core->device);
    return nullptr;
  }
  ALCint rate = 0;
  alcGetIntegerv(core->device, ALC_FREQUENCY, 1, &rate);
  core->rate = uint32_t(std::max(rate, 0));
  // Started last, since PumpAll reads the device and the context from the new thread.
  core->StartFeeder();
  return std::unique_ptr<Device>(new Device(std::move(core)));
}

std::unique_ptr<Device> Device::OpenLoopback(uint32_t rate, std::string* why) {
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || !openLoopback || !render) {
    if (why) *why = "OpenAL has no loopback device";
    return nullptr;
  }
  if (rate < 8000 || rate > 192000) {
    if (why) *why = "a loopback rate from 8000 to 192000 is wanted";
    return nullptr;
  }
  auto core = std::make_shared<detail::Core>();
  core->device = openLoopback(nullptr);
  if (!core->device) {
    if (why) *why = "the loopback device cannot be opened: " + AlcErrorText(nullptr);
    return nullptr;
  }
  // Pairs of attribute and value, ended by 0. The format must match the buffer Render passes:
  // floats, two to a frame.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,            ALCint(rate),    0};
  core->context = alcCreateContext(core->device, attrs);
  if (!core->context) {
    if (why) *why = "the loopback device refuses float stereo: " + AlcErrorText(core->device);
    return nullptr;
  }
  core->loopback = true;
  core->rate = rate;
  core->renderSamples = render;
  return std::unique_ptr<Device>(new Device(std::move(core)));
}

bool Device::IsLoopback() const { return core_->loopback; }

uint32_t Device::Rate() const { return core_->rate; }

std::vector<float> Device::Render(size_t frames) {
  // A real device has no renderSamples to call. On a loopback device 480 frames give 960 floats.
  if (!core_->loopback || frames == 0) return {};
  std::vector<float> out(frames * 2);
  detail::Lock lock(*core_);
  core_->renderSamples(core_->device, out.data(), ALCsizei(frames));
  return out;
}

void Device::SetPrimaryVolume(int32_t mB) {
  detail::Lock lock(*core_);
  core_->masterLevel = ClampLevel(mB);
  // Stored before the loops, as the voices read it when they work out their gains: -2000 mB makes
  // it 0.1.
  core_->masterGain = GainFromMillibels(core_->masterLevel);
  for (Buffer* b : core_->buffers) b->ApplyGainLocked();
  for (Stream* s : core_->streams) s->ApplyGainLocked();
}

int32_t Device::PrimaryVolume() const {
  detail::Lock lock(*core_);
  return core_->masterLevel;
}

void Device::StopAll() {
  detail::Lock lock(*core_);
  for (Buffer* b : core_->buffers) b->StopLocked();
  for (Stream* s : core_->streams) s->StopLocked();
}

void Device::Pump() { core_->PumpAll(); }

uint64_t Device::PumpCount() const { return core_->pumps.load(); }

namespace {

// 16-bit stereo from 8 (unsigned) or 16-bit PCM of one or two channels.
std::vector<int16_t> ToStereo16(const PcmFormat& f, std::span<const uint8_t> pcm, uint32_t frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  const uint32_t step = f.channels * (f.bitsPerSample / 8);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint8_t* p = pcm.data() + size_t(i) * step;
    int16_t s[2] = {0, 0};
    for (uint32_t c = 0; c < f.channels; ++c) {
      // Unsigned 8-bit samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512. For 16 bits the low byte comes first, so 0x34 0x12 is 0x1234.
      s[c] = f.bitsPerSample == 8 ? int16_t((int(p[c]) - 128) * 256)
                                  : int16_t(uint16_t(p[2 * c]) | uint16_t(p[2 * c + 1]) << 8);
    }
    out[2 * size_t(i)] = s[0];
    out[2 * size_t(i) + 1] = f.channels == 2 ? s[1] : s[0];
  }
  return out;
}

}  // namespace

std::unique_ptr<Buffer> Device::CreateBuffer(const PcmFormat& format, std::span<const uint8_t> pcm,
                                             std::string* why) {
  // Checked before anything else, because the frame count below divides by these values and
  // ToStereo16 has room for two channels.
  if ((format.channels != 1 && format.channels != 2) || (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
    if (why) *why = "only 8 or 16-bit PCM of 1 or 2 channels can be played";
    return nullptr;
  }
  if (format.sampleRate < 1000 || format.sampleRate > 192000) {
    if (why) *why = "a sample rate from 1000 to 192000 is wanted";
    return nullptr;
  }
  // A trailing partial frame is dropped: 10 bytes of 16-bit stereo are 2 frames. The count stays
  // 64-bit until it has passed the limit, and is narrowed after that.
  const uint64_t frames = pcm.size() / (format.channels * (format.bitsPerSample / 8));
  if (frames == 0) {
    if (why) *why = "no samples";
    return nullptr;
  }
  if (frames > kMaxBufferFrames) {
    if (why) *why = "too long for a sound held in memory";
    return nullptr;
  }
  // The samples are converted before the lock is taken, so a long sound does not hold up the
  // feeder. b must also be declared before the lock: on failure the lock is released first, and
  // ~Buffer then takes the same mutex, which is not recursive.
  std::unique_ptr<Buffer> b(
      new Buffer(core_, ToStereo16(format, pcm, uint32_t(frames)), format.sampleRate));
  detail::Lock lock(*core_);
  if (!b->CreateLocked(why)) return nullptr;
  return b;
}

std::unique_ptr<Stream> Device::CreateStream(VoiceKind kind, std::string* why) {
  // Declared before the lock, as in CreateBuffer, so a stream that fails is destroyed after the
  // lock is released.
  std::unique_ptr<Stream> s(new Stream(core_, kind));
  detail::Lock lock(*core_);
  if (!s->CreateLocked(why)) return nullptr;
  return s;
}

}  // namespace sound
