// The sound objects' records (current ones as byte fixtures and round trips,
// the old timing of versions 1 and 2, damaged records), the resource a WAV
// record hands to the document, the levels of volume and balance, the
// durations, and the time line a sound sets up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "platform/sound/buffer.h"
#include "platform/sound/stream.h"
#include "scene/timing/time_line.h"
#include "tests/common/doc_fixtures.h"
#include "tests/sound/sound_objects_test_util.h"

namespace {

using namespace soundobjtest;

// Compared with Guid().ToString() below, so it has to stay in exactly the form that method prints:
// braces, dashes and capital hex digits.
const std::u16string kGuidText = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";

// The base records of a current sound record: a continuous line, no flags.
Bytes& CurrentBase(Bytes& b, const std::u16string& name = u"drop", uint32_t depth = 100) {
  // A derived class writes its own fields first and its base's record after them, so these base
  // headers go at the end of a fixture that already holds the derived part. The bytes are appended
  // to the caller's b, which is also what is returned.
  b.Header(u"ZQ_ABObj_Constructor", 4).Str(name).U32(depth);
  b.Header(u"TPX_RenderObjData", 1).Str(kGuidText);
  // The first I32 is the timing kind and has to agree with the line record behind it: 0 goes with
  // a continuous line here, 1 with the random line in the old records below.
  return b.Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0).Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
}

// Reads one scene object from the fixture and hands it over as a T. An object of another class, or
// none, records a test failure and gives null, so callers check the result before using it.
template <class T>
std::unique_ptr<T> Read(const Bytes& b, uint64_t* left = nullptr) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> obj = r.ar.ReadSceneObject();
  // Taken before the type check, so the count of unread bytes is set even when the object turns
  // out to be of the wrong class.
  if (left) *left = r.in.BytesLeft();
  T* typed = dynamic_cast<T*>(obj.get());
  EXPECT_NE(typed, nullptr);
  if (!typed) return nullptr;
  // Ownership moves only once the cast has succeeded; on the early return above, obj still frees
  // the object. The released pointer can be dropped because typed points to the same object.
  obj.release();
  return std::unique_ptr<T>(typed);
}

std::vector<uint8_t> Saved(const ZQ_ABObj_Constructor& obj) {
  RoundTrip rt;
  obj.Save(rt.writer);
  return rt.out.Bytes();
}

// Counts matches that overlap too, since the search goes on one character after the last hit. The
// silence test uses it to tell one message from a repeated one.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SoundRecords : public ::testing::Test {
 protected:
  // Records name their class in the header, so the classes are registered before the reader has to
  // create objects from those names. The plain TESTs further down read no records and do without
  // this fixture.
  void SetUp() override { RegisterAllClasses(); }
};

TEST_F(SoundRecords, CurrentRecordsAreReadFieldByFieldAndWrittenBackByteForByte) {
  Bytes mp3;
  // The sound's bytes are preceded by their count, here 3, and followed by the file name. The
  // control record after it holds volume 70 and balance 20.
  mp3.Header(u"ZQ_MP3_Constructor", 1).U32(3).U8(1).U8(2).U8(3).Str(u"C:\\music\\rain.mp3");
  mp3.Header(u"ZQ_Sound_Ctrl", 3).U32(70).U32(20);
  CurrentBase(mp3, u"rain", 80);
  // Starts at 1 so that the check for 0 passes only if Read really stored a count, and the record
  // was consumed to its last byte.
  uint64_t left = 1;
  auto m = Read<ZQ_MP3_Constructor>(mp3, &left);
  ASSERT_TRUE(m);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(m->Data().Name(), u"C:\\music\\rain.mp3");
  EXPECT_EQ(std::vector<uint8_t>(m->Data().Bytes().begin(), m->Data().Bytes().end()), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(m->Volume().Value(), 70u);
  EXPECT_EQ(m->Balance().Value(), 20u);
  EXPECT_EQ(m->Duration(), 0);
  EXPECT_EQ(m->Name(), u"rain");
  EXPECT_EQ(m->Depth().Value(), 80u);
  EXPECT_EQ(m->Guid().ToString(), kGuidText);
  EXPECT_EQ(Saved(*m), mp3.Data());
  EXPECT_EQ(Saved(*m->Clone()), mp3.Data()) << "a clone is the same document object";

  Bytes wav;
  // The resource link is a module name and a 64-bit id; together they have to equal kWavKey, which
  // is checked after reading.
  wav.Header(u"ZQ_WAV_Constructor", 1).Str(u"sounds.dll").U64(3001);
  wav.Header(u"ZQ_Sound_Ctrl", 3).U32(100).U32(50);
  CurrentBase(wav);
  auto w = Read<ZQ_WAV_Constructor>(wav, &left);
  ASSERT_TRUE(w);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(w->SoundLink().Key(), kWavKey);
  EXPECT_EQ(w->Volume().Value(), 100u);
  EXPECT_EQ(w->Balance().Value(), 50u);
  EXPECT_EQ(w->ReaderMark(), 1);
  EXPECT_EQ(w->Timing().Flags(), 0u) << "the stored time line's flags replace the reader's";
  EXPECT_EQ(Saved(*w), wav.Data());
  EXPECT_EQ(Saved(*w->Clone()), wav.Data());

  // Objects made in code come back as they were.
  auto made = Mp3Object({9, 8, 7, 6}, 35, u"x.mp3");
  made->Balance().Assign(90);
  // Setting kind 1 makes a random line the current one, so the class of the line read back shows
  // that kind and line both survived the round trip.
  made->Timing().Kind().SetValue(1);
  RoundTrip rt;
  made->Save(rt.writer);
  std::unique_ptr<ZQ_ABObj_Constructor> back = rt.Reader().ReadSceneObject();
  auto* again = dynamic_cast<ZQ_MP3_Constructor*>(back.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(rt.Left(), 0u);
  EXPECT_EQ(again->Data().Size(), 4u);
  EXPECT_EQ(again->Volume().Value(), 35u);
  EXPECT_EQ(again->Balance().Value(), 90u);
  EXPECT_NE(dynamic_cast<TPX_RandomTimeLine*>(again->Timing().Current()), nullptr);
}

TEST_F(SoundRecords, OldRecordsConvertTheirTimingMode) {
  // Versions 1 and 2: volume, balance, mode, a, b, then the base record.
  auto old = [](uint32_t version, int32_t mode, uint32_t a, uint32_t b, bool currentBase) {
    Bytes r;
    r.Header(u"ZQ_WAV_Constructor", 1).Str(u"sounds.dll").U64(3001);
    // Versions 1 and 2 go on after the balance with mode, a and b, while version 3 above ends with
    // the balance.
    r.Header(u"ZQ_Sound_Ctrl", version).U32(100).U32(50).I32(mode).U32(a).U32(b);
    if (currentBase) {
      // A random line stored with the object.
      r.Header(u"ZQ_ABObj_Constructor", 4).Str(u"old").U32(100);
      r.Header(u"TPX_RenderObjData", 1).Str(kGuidText);
      r.Header(u"TPX_SmartTiming", 1).I32(1).I32(0).U32(0);
      r.Header(u"TPX_RandomTimeLine", 1).U32(10).U32(20).U32(30).U32(40).U32(5).U32(6).Header(u"TPX_Timing", 1);
    } else {
      // A version 1 base record holds just the name and no timing, so any line found after reading
      // was made from the old mode.
      r.Header(u"ZQ_ABObj_Constructor", 1).Str(u"old");
    }
    return r;
  };
  uint64_t left = 1;
  {
    // Mode 1 takes a and b as the off range in seconds, while the line counts hundredths: 3
    // becomes 300 and 7 becomes 700.
    auto w = Read<ZQ_WAV_Constructor>(old(2, 1, 3, 7, false), &left);
    ASSERT_TRUE(w);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(w->Timing().Kind().Value(), 1);
    auto* r = dynamic_cast<TPX_RandomTimeLine*>(w->Timing().Current());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->OffRange().Low().Value(), 300u);
    EXPECT_EQ(r->OffRange().High().Value(), 700u);
    // The same object sits in the slot for kind 1 and is the current line, so a change through
    // either is seen by both.
    EXPECT_EQ(w->Timing().Stored(1).Get(), r);
    // This old base record stores no flags that could replace the reader's, so the flag set while
    // reading is still there. In the current WAV record above, the stored flags of 0 win.
    EXPECT_EQ(w->Timing().Flags() & ZQ_WAV_Constructor::kReadFlag, ZQ_WAV_Constructor::kReadFlag);
    // Saved again, the line is stored in the current record.
    auto again = Read<ZQ_WAV_Constructor>([&] {
      Bytes b;
      b.Raw(Saved(*w));
      return b;
    }());
    auto* r2 = dynamic_cast<TPX_RandomTimeLine*>(again->Timing().Current());
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2->OffRange().High().Value(), 700u);
  }
  {
    // Mode 0 replaces the stored random line by a continuous one.
    auto w = Read<ZQ_WAV_Constructor>(old(1, 0, 3, 7, true), &left);
    // The stored random line has to be read through even though it is then replaced; otherwise
    // bytes would be left over.
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(w->Timing().Kind().Value(), 0);
    EXPECT_NE(dynamic_cast<TPX_ContinuesTimeLine*>(w->Timing().Current()), nullptr);
  }
  {
    // Mode 2: kind 2, no new line; the line read stays.
    auto w = Read<ZQ_WAV_Constructor>(old(2, 2, 3, 7, true), &left);
    EXPECT_EQ(w->Timing().Kind().Value(), 2);
    auto* r = dynamic_cast<TPX_RandomTimeLine*>(w->Timing().Current());
    ASSERT_NE(r, nullptr);
    // 10 comes from the stored line. Had a been converted as in mode 1, this would be 300.
    EXPECT_EQ(r->OffRange().Low().Value(), 10u);
  }
  {
    // A mode outside 0..3 sets no kind; seconds beyond 32 bits of hundredths are capped.
    auto w = Read<ZQ_WAV_Constructor>(old(2, 9, 3, 7, true), &left);
    // The kind stays 1, as the stored timing record gave it.
    EXPECT_EQ(w->Timing().Kind().Value(), 1);
    // 50,000,000 s are 5,000,000,000 hundredths, above the 32-bit limit of 4,294,967,295. Without
    // the cap the product would wrap to a much shorter pause.
    auto big = Read<ZQ_WAV_Constructor>(old(2, 1, 50'000'000, 0xFFFFFFFFu, false), &left);
    auto* r = dynamic_cast<TPX_RandomTimeLine*>(big->Timing().Current());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->OffRange().Low().Value(), 0xFFFFFFFFu);
    EXPECT_EQ(r->OffRange().High().Value(), 0xFFFFFFFFu);
  }
}

TEST_F(SoundRecords, DamagedRecordsFailWithTheDocumentError) {
  Bytes whole;
  whole.Header(u"ZQ_MP3_Constructor", 1).U32(3).U8(1).U8(2).U8(3).Str(u"a.mp3");
  // Version 2 is used so that the cuts below also fall among the old timing fields, and the
  // current base adds the nested timing records.
  whole.Header(u"ZQ_Sound_Ctrl", 2).U32(100).U32(50).I32(1).U32(3).U32(7);
  CurrentBase(whole);
  const std::vector<uint8_t>& bytes = whole.Data();
  // Tries prefixes of 0, 3, 6 bytes and so on, always short of the whole record. Each has to end
  // in ZQ_Error; another exception type fails the test as well.
  for (size_t n = 0; n < bytes.size(); n += 3) {
    Bytes b;
    b.Raw(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
    FixtureReader r(b);
    EXPECT_THROW(r.ar.ReadSceneObject(), ZQ_Error) << n << " of " << bytes.size();
  }
  // A blob claiming more bytes than the document holds.
  FixtureReader huge(Bytes().Header(u"ZQ_MP3_Constructor", 1).U32(0x7FFFFFFF).Str(u"a.mp3"));
  EXPECT_THROW(huge.ar.ReadSceneObject(), ZQ_Error);
}

TEST_F(SoundRecords, TheDocumentCarriesTheResourceOfItsWavObjects) {
  const std::vector<uint8_t> wav = WavTone(440, 0.05);
  LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
    Carry(manager, kWavKey, wav);
    auto slide = PlainSlide();
    slide->SecondConstructors().push_back(WavObject());
    root.Slides().emplace_back(std::move(slide));
    // Saving hands the link to the manager that is writing.
    ScopedDocResManager writing(&manager);
    RoundTrip rt;
    WavObject()->Save(rt.writer);
    // An ASSERT inside this lambda leaves only the lambda; the test body goes on, which is why the
    // root is checked again afterwards.
    ASSERT_EQ(manager.Tables().rawRecordsToSave.count(kWavKey), 1u);
    EXPECT_EQ(manager.Tables().rawRecordsToSave.at(kWavKey).front().Size(), wav.size());
    // Emptied so that this trial save leaves nothing behind, and the record looked up at the end
    // cannot be owed to it.
    manager.Tables().rawRecordsToSave.clear();
  });
  ASSERT_TRUE(scene.root);
  ASSERT_EQ(scene.Slide(0).SecondConstructors().size(), 1u);
  ZQ_DocResManager* read = ZQ_DocResManager::Current();
  ASSERT_NE(read, nullptr);
  const ResourceRecord* record = read->GetResourceData(ZQ_FileLink3(kWavKey));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(record->Bytes().begin(), record->Bytes().end()), wav);
}

// The rows lie on straight lines: an MP3 gets 40 mB per volume step below 100 and 80 per balance
// step from 50, a WAV 50 and 100. Volume 50 thus gives -50 x 40 = -2000 and -50 x 50 = -2500.
TEST(SoundLevels, VolumeAndBalanceInMillibels) {
  struct Case {
    unsigned volume, balance;
    int32_t mp3Volume, mp3Balance, wavVolume, wavPan;
  } cases[] = {
      {100, 50, 0, 0, 0, 0},
      {0, 0, -4000, -4000, -5000, -5000},
      {0, 100, -4000, 4000, -5000, 5000},
      {50, 75, -2000, 2000, -2500, 2500},
      // Beyond the range a document may hold: as 100.
      {250, 250, 0, 4000, 0, 5000},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 4000, 0, 5000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZQ_MP3_Constructor::StreamVolume(c.volume), c.mp3Volume) << c.volume;
    EXPECT_EQ(ZQ_MP3_Constructor::StreamBalance(c.balance), c.mp3Balance) << c.balance;
    EXPECT_EQ(ZQ_WAV_Constructor::BufferVolume(c.volume), c.wavVolume) << c.volume;
    EXPECT_EQ(ZQ_WAV_Constructor::BufferPan(c.balance), c.wavPan) << c.balance;
  }
}

TEST(SoundObjects, DurationsAndTheTimeLineTheySetUp) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  // 1.5 s of 44.1 kHz 16-bit stereo: 264,600 bytes.
  EXPECT_EQ(ZQ_WAV_Constructor::DurationHundredths(264600, 176400), 150);
  // One hundredth is 1764 bytes at this rate, and the result is rounded to the nearest: 881 bytes
  // more are under half and still give 150, 882 are exactly half and give 151.
  EXPECT_EQ(ZQ_WAV_Constructor::DurationHundredths(264600 + 881, 176400), 150);
  EXPECT_EQ(ZQ_WAV_Constructor::DurationHundredths(264600 + 882, 176400), 151);
  // Beyond 42 MB n x 100 needs more than 32 bits.
  EXPECT_EQ(ZQ_WAV_Constructor::DurationHundredths(100'000'000, 176400), 56689);
  // The true result, about 429 billion hundredths, does not fit the signed 32-bit range, so it is
  // held at the largest value.
  EXPECT_EQ(ZQ_WAV_Constructor::DurationHundredths(0xFFFFFFFFull, 1), 2147483647);

  ZQ_DocResManager manager;
  ScopedDocResManager slot(&manager);
  Carry(manager, kWavKey, WavTone(441, 1.5));
  auto wav = WavObject();
  // The resource is looked up through the current manager, so the scoped slot has to be in place
  // before this call. Loading also sets the duration and the on length, 150 hundredths being 1.5
  // s.
  ASSERT_TRUE(wav->LoadWave());
  EXPECT_EQ(wav->Duration(), 150);
  EXPECT_FLOAT_EQ(wav->Timing().OnLength(), 1.5f);
  EXPECT_EQ(wav->Timing().FadeInLength(), 0.0f);
  EXPECT_EQ(wav->Timing().FadeOutLength(), 0.0f);

  // A 12.7 s MP3 lasts 12 whole seconds.
  auto mp3 = Mp3Object(soundtest::Mp3(soundtest::Tone(300, 300, 12.7, 0.1)));
  // The duration is read only after this call, which opens the stream without letting it run.
  mp3->StartPlayback();
  ASSERT_NE(mp3->Stream(), nullptr);
  EXPECT_EQ(mp3->Duration(), 1200);
  EXPECT_FALSE(mp3->Stream()->IsRunning()) << "prepared and stopped";

  // The random line becomes on for exactly the sound's length, without fades.
  for (ZQ_Sound_Ctrl* sound : {static_cast<ZQ_Sound_Ctrl*>(wav.get()), static_cast<ZQ_Sound_Ctrl*>(mp3.get())}) {
    TPX_RandomTimeLine line;
    EXPECT_FALSE(sound->ConfigureTimeLine(&line, 0));
    EXPECT_EQ(line.OnRange().Low().Value(), unsigned(sound->Duration()));
    EXPECT_EQ(line.OnRange().High().Value(), unsigned(sound->Duration()));
    EXPECT_EQ(line.FadeIn().Value(), 0u);
    EXPECT_EQ(line.FadeOut().Value(), 0u);
    EXPECT_EQ(line.OffRange().Low().Value(), 100u) << "the off range stays";
    TPX_ManualTimeLine other;
    EXPECT_FALSE(sound->ConfigureTimeLine(&other, 0));
    // A line of another kind keeps its default period. The call returns false here as for the
    // random line, so the result does not tell whether the line was changed.
    EXPECT_EQ(other.Period().Value(), 1000u);
  }

  // What editors show: resource 2016 of the module.
  const PreviewImage preview = wav->GetPreviewImage(false);
  ASSERT_NE(preview.link, nullptr);
  EXPECT_EQ(preview.link->Key(), (FileLinkKey{u"common_res.dll", 2016}));
  EXPECT_EQ(preview.kind, 0);
  EXPECT_FALSE(preview.packed);
  EXPECT_EQ(preview.scale, 1.0f);
  // Has to be checked before the next call, because asking for the preview with true starts the
  // buffer.
  EXPECT_FALSE(wav->Buffer()->IsPlaying());
  EXPECT_EQ(wav->GetPreviewImage(true).link, preview.link);
  EXPECT_TRUE(wav->Buffer()->IsPlaying()) << "with true it plays the sound once";
  EXPECT_FALSE(wav->Buffer()->IsLooping());
}

TEST(SoundObjects, WhatCannotBePlayedStaysSilentAndSaysSoOnce) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  ZQ_DocResManager manager;
  ScopedDocResManager slot(&manager);
  // The resource exists but holds no RIFF header, which separates this case from the one where the
  // key finds nothing.
  Carry(manager, kWavKey, std::vector<uint8_t>(64, 7));
  struct Case {
    const char* what;
    std::unique_ptr<ZQ_Sound_Ctrl> object;
    const char* said;
  };
  // Filled by push_back because a Case owns a unique_ptr and cannot be copied out of an
  // initializer list.
  std::vector<Case> cases;
  cases.push_back({"not a WAV", WavObject(), "sounds.dll (id 3001) stays silent: not a RIFF/WAVE file"});
  cases.push_back({"no resource", WavObject({u"other.dll", 5}), "other.dll (id 5) stays silent: no such resource"});
  // The name contains an escape character, and the message is expected to show a question mark in
  // its place, so that a file name cannot send control sequences to the terminal.
  cases.push_back({"not an MP3", Mp3Object(std::vector<uint8_t>(3000, 0x5A), 100, u"C:\\x\\\x1b[2Jbad.mp3"),
                   "the sound C:\\x\\?[2Jbad.mp3 stays silent"});
  for (Case& c : cases) {
    testing::internal::CaptureStderr();
    ZQ_Sound sound(c.object->Clone());
    // Three updates give the object three chances to complain, yet the message may appear only
    // once.
    for (int i = 0; i < 3; ++i) sound.AdvanceTime(0.05 * i);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(Occurrences(err, "stays silent"), 1u) << c.what << ": " << err;
    EXPECT_EQ(sound.Sound().Duration(), 0) << c.what;
    EXPECT_TRUE(soundtest::AllZero(rig.Play(2048))) << c.what;
  }
  EXPECT_EQ(rig.FilesInFolder(), 0u) << "a file that cannot be played is not kept";

  // An MP3 without bytes names no file to copy: silent, and nothing said.
  testing::internal::CaptureStderr();
  ZQ_Sound empty(Mp3Object({})->Clone());
  empty.AdvanceTime(0.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(static_cast<ZQ_MP3_Constructor&>(empty.Sound()).Stream(), nullptr);
}

}  // namespace
