/*
 * Plays an MP3 file through one OpenAL source by decoding it with libmpg123 into a few buffers
 * that are refilled as they play out. Open swaps in a decoder, Run queues the first chunks and
 * starts the source, and PumpLocked then takes back played buffers, refills them and reports the
 * end. Buffer ids move between free_ and queued_, lengths_ runs parallel to queued_, and base_
 * advances as buffers leave the queue, so the position can be derived at any moment. CreateLocked
 * has to succeed before the source is used, and the functions ending in Locked leave the locking
 * to their caller.
 */
#include "platform/sound/stream.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/sound/al_core.h"
#include "platform/sound/levels.h"

namespace sound {

namespace {

// At about 100 ms a chunk this is some 400 ms of sound: the longest gap between two pumps before
// the source runs dry.
constexpr size_t kChunks = 4;
constexpr int64_t kUnitsPerSecond = 10'000'000;

// The cast truncates toward zero, so half a step is added in the direction of the sign to round: 3
// x 0.5 gives 2 and -3 x 0.5 gives -2. The clamp keeps a loud sample from wrapping to the opposite
// sign.
int16_t Scaled(int16_t s, float gain) {
  return int16_t(std::clamp(long(float(s) * gain + (s >= 0 ? 0.5f : -0.5f)), -32768l, 32767l));
}

}  // namespace

// Owns the handle and the descriptor together, so an early return from OpenDecoder releases
// whatever had been acquired by then.
struct Stream::Decoder {
  mpg123_handle* mh = nullptr;
  int fd = -1;
  uint32_t rate = 0;
  int64_t length = 0;  // frames

  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (mh) {
      mpg123_close(mh);
      mpg123_delete(mh);
    }
    // mpg123 does not close a descriptor handed to it through mpg123_open_fd, so it is closed
    // here, after the handle that reads from it.
    if (fd >= 0) close(fd);
  }
};

// Static and without access to a stream's members, which is what lets Open call it before taking
// the lock. Returns null with the reason in `why`.
std::unique_ptr<Stream::Decoder> Stream::OpenDecoder(const std::filesystem::path& path, std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return nullptr;
  };
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });

  auto d = std::make_unique<Stream::Decoder>();
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could
  // refuse it.
  d->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (d->fd < 0) return fail(std::string("cannot open it: ") + std::strerror(errno));
  struct stat st {};
  if (fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  // The flag was needed for the open alone; decoding uses ordinary blocking reads.
  fcntl(d->fd, F_SETFL, fcntl(d->fd, F_GETFL) & ~O_NONBLOCK);

  int err = MPG123_OK;
  d->mh = mpg123_new(nullptr, &err);
  if (!d->mh) return fail(std::string("no decoder: ") + mpg123_plain_strerror(err));
  mpg123_param(d->mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
  // 16-bit stereo at whatever rate the file has.
  mpg123_format_none(d->mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  // Stereo is the one layout allowed, so a mono file comes out with its channel doubled and the
  // rest of the code can count on two samples per frame.
  for (size_t i = 0; i < count; ++i) mpg123_format(d->mh, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_fd(d->mh, d->fd) != MPG123_OK) return fail(std::string("not readable: ") + mpg123_strerror(d->mh));
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(d->mh, &rate, &channels, &encoding) != MPG123_OK)
    return fail("no MPEG audio in it");
  // Also keeps the rate away from zero, which the time conversions divide by.
  if (channels != MPG123_STEREO || encoding != MPG123_ENC_SIGNED_16 || rate < 8000 || rate > 48000)
    return fail("an MPEG audio format that cannot be played");
  if (mpg123_scan(d->mh) != MPG123_OK) return fail(std::string("damaged: ") + mpg123_strerror(d->mh));
  const off_t length = mpg123_length(d->mh);
  // Catches a negative error value as well as an empty track, so an open decoder has a length of
  // at least one frame.
  if (length <= 0) return fail("no samples");
  // Decoding has to begin at the first sample, wherever the steps above left the handle.
  if (mpg123_seek(d->mh, 0, SEEK_SET) < 0) return fail(std::string("damaged: ") + mpg123_strerror(d->mh));
  d->rate = uint32_t(rate);
  d->length = int64_t(length);
  return d;
}

// Makes no AL objects; CreateLocked does. There are never more than kChunks ids in all, so with
// this capacity they move between the lists without allocating.
Stream::Stream(std::shared_ptr<detail::Core> core, VoiceKind kind) : core_(std::move(core)), kind_(kind) {
  free_.reserve(kChunks);
  queued_.reserve(kChunks);
  lengths_.reserve(kChunks);
}

Stream::~Stream() {
  // Held for the whole body and released before the member core_ drops its share, so the core
  // outlives its own lock.
  detail::Lock lock(*core_);
  auto& list = core_->streams;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (running_) core_->running.fetch_sub(1);
  if (source_) {
    // The source lets go of its queue first, because OpenAL refuses to delete a buffer that is
    // still attached to a source.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
  }
  for (ALuint b : queued_) alDeleteBuffers(1, &b);
  for (ALuint b : free_) alDeleteBuffers(1, &b);
  alGetError();
  decoder_.reset();
}

// On failure the source and the buffers made so far stay in the members for the destructor to
// delete. The stream joins core_->streams as the last step, so a half-made one is not listed.
bool Stream::CreateLocked(std::string* why) {
  // Drops an error left by earlier calls, which would otherwise be blamed on the next one.
  alGetError();
  alGenSources(1, &source_);
  if (std::string e = detail::TakeAlError("no voice left"); !e.empty()) {
    source_ = 0;
    if (why) *why = e;
    return false;
  }
  for (size_t i = 0; i < kChunks; ++i) {
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (std::string e = detail::TakeAlError("no sample buffer"); !e.empty()) {
      if (why) *why = e;
      return false;
    }
    free_.push_back(b);
  }
  // Placed on the listener with no rolloff, so distance and listener movement don't change the
  // level.
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source_, AL_POSITION, 0, 0, 0);
  alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
  alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  // An implementation without the direct-channels extension rejects that property; the error is
  // discarded and the voice works without it.
  alGetError();
  ApplyGainLocked();
  core_->streams.push_back(this);
  return true;
}

bool Stream::Open(const std::filesystem::path& path, std::string* why) {
  // The scan reads the whole file: outside the lock, so the other voices
  // are fed meanwhile.
  std::unique_ptr<Decoder> d = OpenDecoder(path, why);
  detail::Lock lock(*core_);
  // The old file is stopped and its buffers taken back even when the new one failed to open.
  StopLocked();
  FlushLocked();
  decoder_ = std::move(d);
  base_ = 0;
  eof_ = false;
  if (!decoder_) return false;
  // About 100 ms.
  chunk_.assign(size_t(std::max<uint32_t>(decoder_->rate / 10, 1)) * 2, 0);
  return true;
}

bool Stream::IsOpen() const {
  detail::Lock lock(*core_);
  return decoder_ != nullptr;
}

int64_t Stream::Duration() const {
  detail::Lock lock(*core_);
  // Multiplies before dividing to keep the fraction: 441000 frames at 44100 Hz give 100,000,000
  // units, which is 10 s.
  return decoder_ ? decoder_->length * kUnitsPerSecond / decoder_->rate : 0;
}

int64_t Stream::Position() const {
  detail::Lock lock(*core_);
  return decoder_ ? PositionFramesLocked() * kUnitsPerSecond / decoder_->rate : 0;
}

// AL_SAMPLE_OFFSET counts from the start of the queue, played buffers included, so it adds
// directly to base_: with base_ 8820 and offset 5000 the frame is 13820. A stopped source reports
// offset 0, hence the sum of lengths_ in that case; after a flush lengths_ is empty and the result
// is base_.
int64_t Stream::PositionFramesLocked() const {
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  int64_t frames = base_;
  if (state == AL_STOPPED) {
    // Played out (its buffers not taken back yet).
    for (uint32_t n : lengths_) frames += n;
  } else {
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    frames += std::max(offset, 0);
  }
  return std::min(frames, decoder_->length);
}

// Does nothing without a file or when already running. At the end of the file nothing gets queued,
// and the next pump reports the end again.
void Stream::Run() {
  {
    detail::Lock lock(*core_);
    if (!decoder_ || running_) return;
    running_ = true;
    core_->running.fetch_add(1);
    // Queued at once, so it sounds from the next mix on.
    UnqueueProcessedLocked();
    FillLocked();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && !queued_.empty()) alSourcePlay(source_);
  }
  // Called after the lock is released, so the feeding thread can take it at once.
  core_->WakeFeeder();
}

void Stream::Stop() {
  detail::Lock lock(*core_);
  StopLocked();
}

// Pausing keeps the queue and the offset, so Run resumes at the same sample. The early return
// keeps core_->running from being decremented twice for one run.
void Stream::StopLocked() {
  if (!running_) return;
  running_ = false;
  core_->running.fetch_sub(1);
  alSourcePause(source_);
}

void Stream::Seek(int64_t position) {
  detail::Lock lock(*core_);
  if (!decoder_) return;
  // Computed here because Duration() takes the lock itself. Clamping the time before multiplying
  // keeps a huge position from overflowing; 15,000,000 units at 44100 Hz become frame 66150.
  const int64_t duration = decoder_->length * kUnitsPerSecond / decoder_->rate;
  const int64_t frames =
      std::min(std::clamp<int64_t>(position, 0, duration) * decoder_->rate / kUnitsPerSecond, decoder_->length);
  FlushLocked();
  const off_t at = mpg123_seek(decoder_->mh, off_t(frames), SEEK_SET);
  // A failed seek counts as the end of the file: the position reads as the full length and a
  // running stream ends at the next pump.
  base_ = at < 0 ? decoder_->length : int64_t(at);
  eof_ = at < 0;
  if (running_) {
    FillLocked();
    if (!queued_.empty()) alSourcePlay(source_);
  }
}

bool Stream::IsRunning() const {
  detail::Lock lock(*core_);
  return running_;
}

void Stream::SetVolume(int32_t mB) {
  detail::Lock lock(*core_);
  level_ = ClampLevel(mB);
  ApplyGainLocked();
}

void Stream::ApplyGainLocked() {
  // The master gain is read at this moment, so a change to it reaches the source with the next
  // call of this function.
  const float master = kind_ == VoiceKind::Object ? core_->masterGain : 1.0f;
  alSourcef(source_, AL_GAIN, GainFromMillibels(level_) * master);
}

// Chunks already queued keep the old balance, so a change is heard after up to about 400 ms.
void Stream::SetBalance(int32_t pan) {
  detail::Lock lock(*core_);
  balance_ = ClampPan(pan);
}

void Stream::SetEndCallback(EndCallback callback) {
  detail::Lock lock(*core_);
  on_end_ = std::move(callback);
}

// The source must release its buffers before their ids go back to free_, since alBufferData
// rejects a buffer in use. base_ and eof_ are left as they are; the callers set them.
void Stream::FlushLocked() {
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  alGetError();
  free_.insert(free_.end(), queued_.begin(), queued_.end());
  queued_.clear();
  lengths_.clear();
}

void Stream::UnqueueProcessedLocked() {
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0 && !queued_.empty(); --processed) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source_, 1, &b);
    // Unqueuing lowers the source's offset by this same length, so the reported position doesn't
    // jump.
    base_ += lengths_.front();
    queued_.erase(queued_.begin());
    lengths_.erase(lengths_.begin());
    free_.push_back(b);
  }
}

// mpg123_read may deliver less than asked, so it is called until the chunk is full or the file
// ends. A short last chunk still counts: 1000 bytes make 250 frames. False means that nothing was
// left.
bool Stream::DecodeChunkLocked(uint32_t& frames) {
  unsigned char* out = reinterpret_cast<unsigned char*>(chunk_.data());
  const size_t want = chunk_.size() * sizeof(int16_t);
  size_t got = 0;
  while (got < want && !eof_) {
    size_t done = 0;
    const int r = mpg123_read(decoder_->mh, out + got, want - got, &done);
    // Counted before the result is looked at, because the final call can return bytes together
    // with its end status.
    got += done;
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(decoder_->mh, &rate, &channels, &encoding);
      // The queue holds one format: a file that changes it ends there.
      if (uint32_t(rate) != decoder_->rate || channels != MPG123_STEREO || encoding != MPG123_ENC_SIGNED_16)
        eof_ = true;
    } else if (r != MPG123_OK) {
      // The end, or damage that the decoder cannot get past.
      eof_ = true;
    } else if (done == 0) {
      // A success without bytes would otherwise repeat forever.
      eof_ = true;
    }
  }
  frames = uint32_t(got / (2 * sizeof(int16_t)));
  return frames > 0;
}

void Stream::FillLocked() {
  if (!decoder_) return;
  const ChannelGains g = PanGains(balance_);
  while (!free_.empty() && !eof_) {
    uint32_t frames = 0;
    // The buffer is taken from free_ after a successful decode, so none goes missing here.
    if (!DecodeChunkLocked(frames)) break;
    if (g.left != 1.0f || g.right != 1.0f) {
      for (size_t i = 0; i < size_t(frames) * 2; i += 2) {
        chunk_[i] = Scaled(chunk_[i], g.left);
        chunk_[i + 1] = Scaled(chunk_[i + 1], g.right);
      }
    }
    const ALuint b = free_.back();
    free_.pop_back();
    // OpenAL copies the samples, which leaves chunk_ free for the next round.
    alBufferData(b, AL_FORMAT_STEREO16, chunk_.data(), ALsizei(frames * 2 * sizeof(int16_t)),
                 ALsizei(decoder_->rate));
    alSourceQueueBuffers(source_, 1, &b);
    queued_.push_back(b);
    lengths_.push_back(frames);
  }
}

// Played buffers are taken back first, as FillLocked can refill nothing but free ones. The end is
// reported once the decoder is done, the queue is empty and the source is silent, so the last
// chunk is heard in full.
void Stream::PumpLocked() {
  if (!running_) return;
  UnqueueProcessedLocked();
  FillLocked();
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return;
  if (!queued_.empty()) {
    // Started, or ran dry before it was fed.
    alSourcePlay(source_);
    return;
  }
  if (eof_) {
    // Cleared before the callback, so one run reports its end once.
    running_ = false;
    core_->running.fetch_sub(1);
    if (on_end_) on_end_();
  }
}

}  // namespace sound
