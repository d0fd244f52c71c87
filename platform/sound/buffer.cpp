/*
 * Plays one in-memory stereo sound through an OpenAL source and buffer. CreateLocked makes the
 * pair, uploads the samples and registers the voice with the core; the public methods that touch
 * OpenAL then take the core's lock, while the Locked helpers rely on their caller holding it.
 * Volume is a gain on the source, but pan is worked into the uploaded samples, so a new pan needs
 * a new upload. uploaded_pan_ records which pan the device's copy has.
 */
#include "platform/sound/buffer.h"

#include <algorithm>
#include <cmath>

#include "platform/sound/al_core.h"
#include "platform/sound/levels.h"

namespace sound {

namespace {

// Rounds to the nearest value, halves away from zero: 1001 at gain 0.5 gives 501.
int16_t Scaled(int16_t s, float gain) {
  if (gain == 1.0f) return s;
  return int16_t(std::clamp(std::lround(float(s) * gain), -32768l, 32767l));
}

// A voice playing its samples straight to the output channels, at the
// listener, unattenuated.
void SetUpSource(ALuint source) {
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0);
  alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

}  // namespace

Buffer::Buffer(std::shared_ptr<detail::Core> core, std::vector<int16_t> stereo, uint32_t rate)
    : core_(std::move(core)), samples_(std::move(stereo)), frames_(uint32_t(samples_.size() / 2)), rate_(rate) {}

Buffer::~Buffer() {
  // Leaving the list under the lock keeps loops over the core's buffers from meeting a destroyed
  // voice. The lock ends with this body, before the member core_ is released, so the core can go
  // with its last voice.
  detail::Lock lock(*core_);
  auto& list = core_->buffers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (source_) {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
  }
  if (buffer_) alDeleteBuffers(1, &buffer_);
  alGetError();
}

bool Buffer::CreateLocked(std::string* why) {
  // OpenAL keeps an error until it is read; one left by earlier calls would be blamed on the first
  // step here.
  alGetError();
  alGenSources(1, &source_);
  if (std::string e = detail::TakeAlError("no voice left"); !e.empty()) {
    source_ = 0;
    if (why) *why = e;
    return false;
  }
  alGenBuffers(1, &buffer_);
  if (std::string e = detail::TakeAlError("no sample buffer"); !e.empty()) {
    buffer_ = 0;
    if (why) *why = e;
    return false;
  }
  SetUpSource(source_);
  alGetError();  // direct channels are an extension; without it stereo still plays
  UploadLocked();
  if (std::string e = detail::TakeAlError("the samples are refused"); !e.empty()) {
    if (why) *why = e;
    return false;
  }
  ApplyGainLocked();
  core_->buffers.push_back(this);
  return true;
}

void Buffer::UploadLocked() {
  const ChannelGains g = PanGains(pan_);
  std::vector<int16_t> panned;
  const int16_t* data = samples_.data();
  // Panning starts from samples_, which stays unpanned, so repeated changes do not add up.
  if (g.left != 1.0f || g.right != 1.0f) {
    panned.resize(samples_.size());
    for (size_t i = 0; i < samples_.size(); i += 2) {
      panned[i] = Scaled(samples_[i], g.left);
      panned[i + 1] = Scaled(samples_[i + 1], g.right);
    }
    data = panned.data();
  }
  // A buffer can only change while no source holds it; the position stays.
  ALint offset = 0;
  // Read before the stop, which rewinds the source to 0.
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  alBufferData(buffer_, AL_FORMAT_STEREO16, data, ALsizei(samples_.size() * sizeof(int16_t)), ALsizei(rate_));
  alSourcei(source_, AL_BUFFER, ALint(buffer_));
  if (offset > 0) alSourcei(source_, AL_SAMPLE_OFFSET, offset);
  uploaded_pan_ = pan_;
}

void Buffer::ApplyGainLocked() {
  alSourcef(source_, AL_GAIN, GainFromMillibels(level_) * core_->masterGain);
}

void Buffer::StopLocked() {
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alSourcePause(source_);
}

void Buffer::Play(bool loop) {
  detail::Lock lock(*core_);
  looping_ = loop;
  alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // alSourcePlay on a playing source would start it over from the beginning.
  if (state == AL_PLAYING) return;
  if (pan_ != uploaded_pan_) UploadLocked();
  alSourcePlay(source_);
}

void Buffer::Stop() {
  detail::Lock lock(*core_);
  StopLocked();
}

void Buffer::SetPosition(uint32_t frame) {
  detail::Lock lock(*core_);
  // Held to the last frame: with 100 frames, 250 becomes 99.
  alSourcei(source_, AL_SAMPLE_OFFSET, ALint(std::min(frame, frames_ ? frames_ - 1 : 0)));
  alGetError();
}

bool Buffer::IsPlaying() const {
  detail::Lock lock(*core_);
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool Buffer::IsLooping() const {
  detail::Lock lock(*core_);
  return looping_;
}

void Buffer::SetVolume(int32_t mB) {
  detail::Lock lock(*core_);
  level_ = ClampLevel(mB);
  ApplyGainLocked();
}

void Buffer::SetPan(int32_t pan) {
  detail::Lock lock(*core_);
  pan_ = ClampPan(pan);
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // UploadLocked stops the source and would cut off a sounding voice, so a pan set while playing
  // waits for Play.
  if (state != AL_PLAYING && pan_ != uploaded_pan_) UploadLocked();
}

}  // namespace sound
