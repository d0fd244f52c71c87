// The sound layer on OpenAL Soft's loopback device (mixed into memory at
// 44.1 kHz float stereo) and, for the feeding thread, on its null output:
// levels in mB, pan, the master level, buffers and MP3 streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/sound/device.h"
#include "platform/sound/levels.h"
#include "platform/sound/library_messages.h"
#include "tests/common/sound_fixtures.h"
#include "tests/common/temp_files.h"
#include "tests/common/time_limits.h"

using namespace std::chrono_literals;
using namespace soundtest;

namespace {

// The real-device tests play nowhere; OpenAL Soft reads this when its first
// device opens.
const bool kNullOutput = [] {
  // An initialiser at namespace scope runs ahead of the tests, so the variable is set before a
  // device opens. The last argument replaces a value the user may have set.
  setenv("ALSOFT_DRIVERS", "null", 1);
  return true;
}();

// A failure is recorded here without ending the test, because the ASSERT macros work only in
// functions returning void. Callers therefore check the pointer before they use it.
std::unique_ptr<sound::Device> Loopback() {
  std::string why;
  auto d = sound::Device::OpenLoopback(kRate, &why);
  EXPECT_NE(d, nullptr) << why;
  return d;
}

// Renders `frames` in blocks, pumping the streams between them.
std::vector<float> RenderPumped(sound::Device& d, size_t frames, size_t block = 1024) {
  // Samples are interleaved, left then right, so a frame takes two floats.
  std::vector<float> out;
  out.reserve(frames * 2);
  for (size_t done = 0; done < frames; done += block) {
    // The last block is shortened so that exactly `frames` come out: 2500 frames are rendered as
    // 1024, 1024 and 452.
    std::vector<float> b = d.Render(std::min(block, frames - done));
    out.insert(out.end(), b.begin(), b.end());
    // A loopback device is pumped by the test itself. One long render without this would give the
    // streams no chance to queue more sound or report their end.
    d.Pump();
  }
  return out;
}

std::unique_ptr<sound::Buffer> MakeBuffer(sound::Device& d, const std::vector<int16_t>& stereo) {
  std::string why;
  auto b = d.CreateBuffer(sound::PcmFormat{2, 16, kRate}, Bytes(stereo), &why);
  EXPECT_NE(b, nullptr) << why;
  return b;
}

// The RMS of a sine is its peak divided by the square root of two. Measured levels are divided by
// this, which leaves just the gain.
const double kToneRms = kToneLevel / std::sqrt(2.0);

// Steady levels of what the device plays next (after the settling time).
Levels Measure(sound::Device& d) {
  // Each call moves playback on by the settling time plus half a second, so what is measured must
  // loop or be long enough for all the calls a test makes.
  const std::vector<float> s = RenderPumped(d, kSettleFrames + kRate / 2);
  return Rms(s, kSettleFrames, kSettleFrames + kRate / 2);
}

// A gain is 10^(mB / 2000): -600 gives 10^-0.3 = 0.50119 and -2000 gives 0.1. Levels above 0 count
// as 0.
TEST(SoundLevels, MillibelsToGain) {
  struct Case {
    int32_t mB;
    float gain;
  } cases[] = {{0, 1.0f}, {-600, 0.50119f}, {-2000, 0.1f}, {-10000, 0.0f}, {-20000, 0.0f}, {500, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(sound::GainFromMillibels(c.mB), c.gain, 1e-5) << c.mB;
  // Exact, because the formula alone would give 0.00001 at -10000, which the tolerance above could
  // let pass; the lowest level has to be true silence.
  EXPECT_EQ(sound::GainFromMillibels(-10000), 0.0f);
  EXPECT_EQ(sound::GainFromMillibels(0), 1.0f);

  // A pan lowers the channel it moves away from and leaves the other at full level: 600 puts the
  // left one at -600 mB. Values beyond 10000 either way act like the limit, so -30000 silences the
  // right channel.
  struct PanCase {
    int32_t pan;
    float left, right;
  } pans[] = {{0, 1, 1}, {600, 0.50119f, 1}, {-600, 1, 0.50119f}, {10000, 0, 1}, {-30000, 1, 0}};
  for (const PanCase& p : pans) {
    const sound::ChannelGains g = sound::PanGains(p.pan);
    EXPECT_NEAR(g.left, p.left, 1e-5) << p.pan;
    EXPECT_NEAR(g.right, p.right, 1e-5) << p.pan;
  }
  EXPECT_EQ(sound::ClampLevel(300), 0);
  EXPECT_EQ(sound::ClampLevel(-12000), -10000);
  EXPECT_EQ(sound::ClampPan(12000), 10000);
}

TEST(SoundBuffer, StereoAndMonoPlayAtTheirOwnLevel) {
  auto d = Loopback();
  ASSERT_TRUE(d);
  {
    auto b = MakeBuffer(*d, Tone(441, 882, 1.0));
    b->Play(true);
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_TRUE(b->IsLooping());
    const Levels l = Measure(*d);
    EXPECT_NEAR(l.left / kToneRms, 1.0, 0.005);
    EXPECT_NEAR(l.right / kToneRms, 1.0, 0.005);
  }
  {
    // Mono, 16 and 8 bits: the same level in both channels.
    std::vector<int16_t> stereo = Tone(441, 0, 1.0);
    std::vector<int16_t> mono(stereo.size() / 2);
    // Takes the left sample of each interleaved pair.
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i];
    std::vector<uint8_t> mono8(mono.size());
    // 8-bit PCM is unsigned with silence at 128: a sample of 0 becomes 128 and one of 16384
    // becomes 128 + 64 = 192.
    for (size_t i = 0; i < mono.size(); ++i) mono8[i] = uint8_t(128 + std::lround(mono[i] / 256.0));
    std::string why;
    auto b16 = d->CreateBuffer(sound::PcmFormat{1, 16, kRate}, Bytes(mono), &why);
    ASSERT_TRUE(b16) << why;
    b16->Play(true);
    Levels l = Measure(*d);
    EXPECT_NEAR(l.left / kToneRms, 1.0, 0.005);
    EXPECT_NEAR(l.right / kToneRms, 1.0, 0.005);
    // Stopped before the next buffer starts, since the device mixes what is playing and the
    // measurement would show the sum.
    b16->Stop();
    auto b8 = d->CreateBuffer(sound::PcmFormat{1, 8, kRate}, mono8, &why);
    ASSERT_TRUE(b8) << why;
    b8->Play(true);
    l = Measure(*d);
    EXPECT_NEAR(l.left / kToneRms, 1.0, 0.02);  // 8 bits are coarse
    // Rounding to 8 bits may shift the level but does so equally on both sides, so the channels
    // are compared far more strictly than the level.
    EXPECT_NEAR(l.right / l.left, 1.0, 1e-6);
  }
}

TEST(SoundBuffer, VolumePanAndMaster) {
  auto d = Loopback();
  ASSERT_TRUE(d);
  auto b = MakeBuffer(*d, Tone(441, 441, 1.0));
  b->SetVolume(-600);
  b->Play(true);
  Levels l = Measure(*d);
  // -600 mB is a gain of 0.501, and the tolerance is half a percent of that expected value.
  EXPECT_NEAR(l.left / kToneRms, 0.501, 0.501 * 0.005);
  EXPECT_NEAR(l.right / kToneRms, 0.501, 0.501 * 0.005);

  // Pan while playing waits for the next start; while stopped it is at once.
  b->SetVolume(0);
  b->SetPan(600);
  l = Measure(*d);
  // The new volume is heard at once and the pan is not: either the old volume or the new pan would
  // put the left channel at 0.501.
  EXPECT_NEAR(l.left / kToneRms, 1.0, 0.005);
  b->Stop();
  b->Play(true);
  l = Measure(*d);
  EXPECT_NEAR(l.left / kToneRms, 0.501, 0.501 * 0.005);
  EXPECT_NEAR(l.right / kToneRms, 1.0, 0.005);
  b->Stop();
  b->SetPan(-10000);
  b->Play(true);
  l = Measure(*d);
  EXPECT_NEAR(l.left / kToneRms, 1.0, 0.005);
  // Exactly zero, because a pan at its limit has a gain of 0 and not just a very small one.
  EXPECT_EQ(l.right, 0.0);

  // Set while the buffer plays, so it is the stop and start below that bring it into effect before
  // the master level is measured.
  b->SetPan(0);
  b->Stop();
  b->Play(true);
  d->SetPrimaryVolume(-3000);
  EXPECT_EQ(d->PrimaryVolume(), -3000);
  l = Measure(*d);
  // The buffer's own volume is 0 here, so the master alone gives 10^(-3000 / 2000) = 0.0316.
  EXPECT_NEAR(l.left / kToneRms, 0.0316, 0.0316 * 0.005);
  d->SetPrimaryVolume(+500);  // clamped: full level
  EXPECT_EQ(d->PrimaryVolume(), 0);
  d->SetPrimaryVolume(-10000);
  l = Measure(*d);
  EXPECT_EQ(l.left, 0.0);
}

TEST(SoundBuffer, StopKeepsThePositionPlayOnceEndsAndStopAllSilences) {
  auto d = Loopback();
  ASSERT_TRUE(d);
  // Half a second of tone, then half a second of silence.
  std::vector<int16_t> s = Tone(441, 441, 1.0);
  // The vector holds both channels, so its middle is the frame at half a second, and the fill
  // silences left and right from there on.
  std::fill(s.begin() + ptrdiff_t(s.size() / 2), s.end(), int16_t(0));
  auto b = MakeBuffer(*d, s);
  b->Play(false);
  // Rendered without pumping: a buffer has its whole sound from the start and needs no feeding.
  d->Render(kRate / 4);
  b->Stop();
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_TRUE(AllZero(d->Render(1024)));
  // Continues where it stopped: a quarter second of tone is left.
  b->Play(false);
  std::vector<float> out = d->Render(kRate / 2);
  // A fifth of a second lies inside the quarter of tone that is left. Had the position gone back
  // to the start, the tone would last longer and the silence checked next would fail.
  EXPECT_GT(Rms(out, 0, kRate / 5).left, kToneRms * 0.9);
  // The 64 extra frames let the edge of the tone pass before exact silence is expected.
  EXPECT_EQ(Rms(out, kRate / 4 + 64, kRate / 2).left, 0.0);
  // Three quarters of the second have been played so far; another half second goes past the end.
  d->Render(kRate / 2 + 1024);
  EXPECT_FALSE(b->IsPlaying());  // played once to its end
  EXPECT_FALSE(b->IsLooping());

  // The sound has ended, so the position is set back to the tone before the looping start.
  b->SetPosition(0);
  b->Play(true);
  EXPECT_GT(Rms(d->Render(kRate / 5), 1024, kRate / 5).left, kToneRms * 0.9);
  d->StopAll();
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_TRUE(AllZero(d->Render(2048)));
}

TEST(SoundBuffer, RefusesWhatItCannotPlay) {
  auto d = Loopback();
  ASSERT_TRUE(d);
  const std::vector<uint8_t> pcm(400, 0);
  // The byte count belongs to the case: 3 bytes do not fill one 4-byte block of 16-bit stereo,
  // while the other cases fail on channels, bits or rate.
  struct Case {
    sound::PcmFormat f;
    size_t bytes;
  } cases[] = {{{3, 16, kRate}, 400}, {{2, 24, kRate}, 400}, {{2, 16, 0}, 400}, {{2, 16, 500000}, 400},
               {{2, 16, kRate}, 3}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(d->CreateBuffer(c.f, std::span<const uint8_t>(pcm.data(), c.bytes), &why), nullptr);
    EXPECT_FALSE(why.empty());
  }
}

// Members are destroyed in reverse order, so the device goes before the folder with the files.
// Streams are locals of the tests and go before both. The device may be null, which is why the
// tests assert it first.
struct StreamTest : ::testing::Test {
  testsupport::TempDir dir;
  std::unique_ptr<sound::Device> device = Loopback();

  std::filesystem::path Mp3File(const std::string& name, const std::vector<int16_t>& pcm) {
    return WriteFile(dir.path() / name, Mp3(pcm));
  }
  // The stream is returned even when the file did not open; that failure is already recorded. Null
  // means that no stream could be made.
  std::unique_ptr<sound::Stream> Open(const std::filesystem::path& path,
                                      sound::VoiceKind kind = sound::VoiceKind::Object) {
    std::string why;
    auto s = device->CreateStream(kind, &why);
    EXPECT_TRUE(s) << why;
    if (s) {
      EXPECT_TRUE(s->Open(path, &why)) << why;
    }
    return s;
  }
};

TEST_F(StreamTest, DurationIsExactAndPositionFollowsTheRenderedFrames) {
  ASSERT_TRUE(device);
  auto s = Open(Mp3File("long.mp3", Tone(441, 441, 12.7)));
  ASSERT_TRUE(s);
  // Times are in units of 100 ns, so 12.7 s is 127,000,000. The 560,070 samples do not fill whole
  // MP3 frames of 1152, so the encoder's padding must not be counted.
  EXPECT_EQ(s->Duration(), 127'000'000);
  EXPECT_EQ(s->Position(), 0);
  EXPECT_FALSE(s->IsRunning());
  s->Run();
  EXPECT_TRUE(s->IsRunning());
  const size_t frames = kRate * 3 / 2;
  RenderPumped(*device, frames);
  // Multiplied before dividing, in 64 bits: 66,150 * 10,000,000 / 44,100 = 15,000,000, with an
  // intermediate value far beyond 32 bits.
  const int64_t expected = int64_t(frames) * 10'000'000 / kRate;
  EXPECT_NEAR(double(s->Position()), double(expected), 10'000.0 * 2);  // within 2 ms
  // Stopped, it stays; running again, it goes on from there.
  s->Stop();
  const int64_t at = s->Position();
  // The device keeps rendering while the stream is stopped, which shows that the position follows
  // the stream and not the device.
  RenderPumped(*device, kRate / 4);
  EXPECT_EQ(s->Position(), at);
  s->Run();
  RenderPumped(*device, kRate / 2);
  EXPECT_NEAR(double(s->Position()), double(at + 5'000'000), 10'000.0 * 2);
  // Seeking does not change the running state: the stream plays on from the new position without
  // another Run.
  s->Seek(0);
  EXPECT_LT(s->Position(), 10'000 * 2);
  EXPECT_TRUE(s->IsRunning());
}

TEST_F(StreamTest, TheEndCallbackFiresOnceAfterTheLastSample) {
  ASSERT_TRUE(device);
  auto s = Open(Mp3File("short.mp3", Tone(441, 441, 0.3)));
  ASSERT_TRUE(s);
  int ends = 0;
  s->SetEndCallback([&] { ++ends; });
  s->Run();
  std::vector<float> out;
  // The tone ends after about 26 blocks of 512 frames. The limit of 200, some 2.3 s of sound,
  // makes a missing callback fail the test instead of hanging it.
  for (int i = 0; i < 200 && ends == 0; ++i) {
    std::vector<float> b = device->Render(512);
    out.insert(out.end(), b.begin(), b.end());
    device->Pump();
  }
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(s->IsRunning());
  // Every sample played before the end came: 0.3 s of tone.
  EXPECT_GE(out.size() / 2, size_t(kRate * 3 / 10));
  // Looks at the last twentieth of a second, less 200 frames, to show that the tail was played and
  // not dropped when decoding finished.
  EXPECT_GT(Rms(out, kRate / 4, kRate * 3 / 10 - 200).left, kToneRms * 0.9);
  RenderPumped(*device, kRate / 2);
  EXPECT_EQ(ends, 1);
  // After the end the position rests exactly on the duration; the replay below first seeks to 0
  // and then runs again.
  EXPECT_EQ(s->Position(), s->Duration());
  // From the start again: one more end.
  s->Seek(0);
  s->Run();
  RenderPumped(*device, kRate / 2);
  EXPECT_EQ(ends, 2);
}

TEST_F(StreamTest, VolumeBalanceAndTheMasterOfObjectVoicesOnly) {
  ASSERT_TRUE(device);
  // A buffer on the left only, the playlist's stream on the right only.
  auto buffer = MakeBuffer(*device, Tone(441, 441, 1.0));
  // With each voice on a channel of its own, one measurement gives both levels.
  buffer->SetPan(-10000);
  auto playlist = Open(Mp3File("right.mp3", Tone(882, 882, 6.0)), sound::VoiceKind::Playlist);
  ASSERT_TRUE(playlist);
  playlist->SetBalance(10000);
  buffer->Play(true);
  playlist->Run();
  const Levels full = Measure(*device);
  EXPECT_NEAR(full.left / kToneRms, 1.0, 0.005);
  EXPECT_NEAR(full.right / kToneRms, 1.0, 0.06);  // the encoder's loss

  device->SetPrimaryVolume(-3000);
  playlist->SetVolume(-2400);
  const Levels low = Measure(*device);
  // Dividing by the first measurement cancels the encoder's loss, so the tolerance can be tight
  // again. The left side shows the master's -3000, the right only the stream's own -2400: playlist
  // streams are not under the master.
  EXPECT_NEAR(low.left / full.left, 0.0316, 0.0316 * 0.005);
  EXPECT_NEAR(low.right / full.right, 0.0631, 0.0631 * 0.005);

  // An object voice's stream is under the master too.
  playlist->Stop();
  auto object = Open(Mp3File("object.mp3", Tone(882, 882, 6.0)));
  ASSERT_TRUE(object);
  object->SetBalance(10000);
  object->SetVolume(-2400);
  object->Run();
  const Levels both = Measure(*device);
  // Levels in mB add up: -2400 and -3000 make -5400, a gain of about 0.002. The playlist's
  // measurement serves as reference because both files hold the same tone.
  EXPECT_NEAR(both.right / full.right, 0.0631 * 0.0316, 0.0631 * 0.0316 * 0.01);
}

TEST_F(StreamTest, ABadFileDoesNotOpen) {
  ASSERT_TRUE(device);
  std::vector<uint8_t> noise(20000);
  // The values stay within 0 to 250, so the byte 0xFF that begins an MP3 frame does not occur.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 % 251);
  std::vector<uint8_t> cut = Mp3(Tone(441, 441, 1.0));
  cut.resize(cut.size() / 3);
  const std::filesystem::path bad[] = {WriteFile(dir.path() / "noise.mp3", noise),
                                       WriteFile(dir.path() / "empty.mp3", {}), dir.path() / "missing.mp3",
                                       dir.path()};
  // One stream takes all the bad files and then a usable one, so a failed Open must leave it
  // closed but ready for another try.
  auto s = device->CreateStream(sound::VoiceKind::Object);
  ASSERT_TRUE(s);
  for (const auto& p : bad) {
    std::string why;
    EXPECT_FALSE(s->Open(p, &why)) << p;
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(s->IsOpen());
    s->Run();
    EXPECT_FALSE(s->IsRunning());
    EXPECT_EQ(s->Duration(), 0);
  }
  // A file cut short plays what it has.
  std::string why;
  ASSERT_TRUE(s->Open(WriteFile(dir.path() / "cut.mp3", cut), &why)) << why;
  int ends = 0;
  s->SetEndCallback([&] { ++ends; });
  s->Run();
  // A second is longer than the third of the tone that is left, so the end is reached within it
  // and must be reported once, even though the file breaks off.
  const std::vector<float> out = RenderPumped(*device, kRate);
  EXPECT_EQ(ends, 1);
  EXPECT_GT(Rms(out, kRate / 10, kRate / 5).left, kToneRms * 0.8);
}

// The real device's feeding thread: asleep while nothing runs, every 25 ms
// while a stream does.
TEST(SoundFeeder, SleepsWithoutAStreamAndPumpsEvery25msWithOne) {
  ASSERT_TRUE(kNullOutput);
  std::string why;
  auto d = sound::Device::Open(&why);
  ASSERT_TRUE(d) << why;
  EXPECT_FALSE(d->IsLoopback());
  // A real device plays by itself, so rendering by hand gives nothing.
  EXPECT_TRUE(d->Render(16).empty());
  // A thread waking every 25 ms would pump about 40 times in this second.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(d->PumpCount(), 0u);

  testsupport::TempDir dir;
  auto s = d->CreateStream(sound::VoiceKind::Object);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->Open(WriteFile(dir.path() / "tone.mp3", Mp3(Tone(441, 441, 3.0))), &why)) << why;
  const auto start = std::chrono::steady_clock::now();
  s->Run();
  std::this_thread::sleep_for(1s);
  // Read before the elapsed time is taken, so the time covers all pumps counted. For one second
  // the limit is 2 * 40 + 1 = 81.
  const uint64_t pumps = d->PumpCount();
  // A busy machine pumps less, never more.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LE(pumps, 2u * uint64_t(elapsed / 25ms) + 1) << "in " << std::chrono::duration<double>(elapsed).count() << " s";
  // That something happens at all is waited for rather than expected after a fixed time, since a
  // loaded machine may be late. Both loops below share this deadline.
  const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(10s);
  while (d->PumpCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_GT(d->PumpCount(), 0u);
  // It plays on: the position moves.
  const int64_t at = s->Position();
  while (s->Position() == at && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_GT(s->Position(), at);
  s->Stop();
  // Gives a pump already under way time to finish before the count is read; in the 500 ms after
  // that, a running thread would add about 20.
  std::this_thread::sleep_for(100ms);
  const uint64_t stopped = d->PumpCount();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(d->PumpCount(), stopped);
}

}  // namespace

// What the sound libraries print while the default output opens goes to
// /dev/null, unless DRIFTPANE_SOUND_DEBUG asks for it; stderr is stderr
// again afterwards.
TEST(SoundLibraryMessages, MutedWhileHeldUnlessAskedFor) {
  testsupport::TempDir dir;
  for (bool asked : {false, true}) {
    // nullopt stands for the variable being absent, so the first pass runs unasked whatever the
    // user's environment holds.
    testsupport::EnvGuard debug(sound::kSoundDebugVariable, asked ? std::optional<std::string>("1") : std::nullopt);
    const std::filesystem::path file = dir.path() / (asked ? "asked" : "muted");
    // Text still buffered goes to the real stderr first and does not end up in the test's file.
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Descriptor 2 now refers to the file itself, so `fd` can be closed; `saved` keeps the real
    // stderr for later.
    dup2(fd, 2);
    close(fd);
    std::fputs("before ", stderr);
    {
      sound::LibraryMessagesMuted muted;
      std::fputs("library ", stderr);
      // Bypasses the C library's stream: the muting has to work on the descriptor, because
      // libraries may write to it directly.
      const ssize_t n = write(2, "raw ", 4);
      EXPECT_EQ(n, 4);
    }
    std::fputs("after", stderr);
    // Flushed while descriptor 2 is still the file; after the switch back the text could go to the
    // real stderr.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(testsupport::ReadAll(file), asked ? "before library raw after" : "before after");
  }
}

TEST(SoundLibraryMessages, TheReasonWithoutAnOutput) {
  // Either flag alone is enough to blame the default output instead of a missing sound system, and
  // an empty name drops the quoted part.
  EXPECT_EQ(sound::NoOutputReason(false, false, "ALSA Default"), "this system has no sound card and no sound server");
  EXPECT_EQ(sound::NoOutputReason(true, false, "ALSA Default"), "the default output \"ALSA Default\" does not open");
  EXPECT_EQ(sound::NoOutputReason(false, true, ""), "the default output does not open");
}
