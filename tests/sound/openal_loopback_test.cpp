// The sound manager on OpenAL Soft's loopback device, which mixes only when
// asked: what the listener would hear, rendered offline without hardware.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/scene.h"
#include "platform/base/assertion.h"
#include "platform/audio/openal_device.h"
#include "sound/bass_sound_manager.h"
#include "sound/sound_emitter.h"
#include "sound/sound_library.h"
#include "wav_bytes.h"

namespace {

constexpr int kRate = 44100;

struct Stereo {
  double left = 0, right = 0;  // root mean square per channel
  float peak = 0;
};

// A camera at the origin looking down -Z (the listener), a library with a
// looping 440 Hz tone and a 0.1 s click, and the manager on a loopback device.
struct LoopbackRig {
  TGL3DScene scene;
  TGLCamera* camera = scene.GetCameras()->AddNewChild<TGLCamera>();
  TGLSoundLibrary library;
  TGLSMBASS manager;
  audio::OpenALDevice* device = nullptr;

  LoopbackRig() {
    library.SetName("GLSoundLibrary");
    Add("tone.wav", wav_bytes::Sine(kRate, 440.0, 1.0, 0.5));
    Add("short.wav", wav_bytes::Sine(kRate, 440.0, 0.1, 0.5));
    auto loopback = std::make_unique<audio::OpenALDevice>(audio::OpenALDevice::Output::Loopback);
    device = loopback.get();
    manager.SetDevice(std::move(loopback));
    manager.SetListener(camera);
    manager.SetActive(true);
  }

  void Add(const char* name, const std::vector<std::int16_t>& samples) {
    TGLSoundSample* sample = library.Samples().Add();
    sample->SetName(name);
    TGLWAVFile wav;
    TMemoryStream stream(wav_bytes::Pcm16(kRate, 1, samples));
    wav.LoadFromStream(stream);
    sample->SetData(&wav);
  }

  TGLSoundSource* Source(const char* name, float volume, int loops = 10000) {
    TGLSoundSource* source = manager.Sources().Add();
    source->SetSoundLibrary(&library);
    source->SetSoundName(name);
    source->SetVolume(volume);
    source->SetNbLoops(loops);
    return source;
  }

  // One update, then `seconds` of output; the first `settle` seconds are
  // mixed but not measured (gain changes glide in).
  Stereo Render(double seconds, double settle = 0.05) {
    manager.UpdateSources();
    const int skip = static_cast<int>(settle * kRate), frames = static_cast<int>(seconds * kRate);
    std::vector<float> out(2 * static_cast<std::size_t>(skip + frames));
    EXPECT_TRUE(device->RenderStereo(out.data(), skip + frames));
    Stereo s;
    for (int i = skip; i < skip + frames; ++i) {
      const float l = out[2 * static_cast<std::size_t>(i)], r = out[2 * static_cast<std::size_t>(i) + 1];
      s.left += static_cast<double>(l) * l;
      s.right += static_cast<double>(r) * r;
      s.peak = std::max({s.peak, std::abs(l), std::abs(r)});
    }
    s.left = std::sqrt(s.left / frames);
    s.right = std::sqrt(s.right / frames);
    return s;
  }
};

TEST(OpenALLoopback, HalfVolumeIsHalfTheAmplitude) {
  LoopbackRig rig;
  ASSERT_TRUE(rig.manager.GetActive());
  TGLSoundSource* source = rig.Source("tone.wav", 1.0f);
  const Stereo full = rig.Render(0.2);
  ASSERT_GT(full.left, 0.01);
  source->SetVolume(0.5f);
  const Stereo half = rig.Render(0.2);
  EXPECT_NEAR(half.left / full.left, 0.5, 0.03);
  EXPECT_NEAR(half.right / full.right, 0.5, 0.03);
}

TEST(OpenALLoopback, MutedSourcesStaySilentThroughUpdates) {
  LoopbackRig rig;
  TGLSoundSource* source = rig.Source("tone.wav", 1.0f);
  ASSERT_GT(rig.Render(0.05).peak, 0.01f);
  source->SetMute(true);
  for (int update = 0; update < 5; ++update) EXPECT_LT(rig.Render(0.05).peak, 1e-4f) << "update " << update;
  source->SetMute(false);
  EXPECT_GT(rig.Render(0.05).peak, 0.01f);
  rig.manager.SetMute(true);
  for (int update = 0; update < 3; ++update) EXPECT_LT(rig.Render(0.05).peak, 1e-4f) << "update " << update;
}

TEST(OpenALLoopback, ASourceToTheRightIsLouderOnTheRight) {
  struct Case {
    float x;
    bool rightLouder;
  } cases[] = {{5.0f, true}, {-5.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    LoopbackRig rig;
    TGLBaseSceneObject* object = rig.scene.GetObjects()->AddNewChild<TGLBaseSceneObject>();
    object->GetPosition()->SetPoint(c.x, 0, 0);
    rig.Source("tone.wav", 1.0f)->SetOrigin(object);
    const Stereo s = rig.Render(0.2);
    const double louder = c.rightLouder ? s.right : s.left, quieter = c.rightLouder ? s.left : s.right;
    EXPECT_GT(louder, 2.0 * quieter) << "left " << s.left << " right " << s.right;
  }
}

TEST(OpenALLoopback, ASoundThatEndedFreesItsSourceAndStopsPlaying) {
  LoopbackRig rig;
  TGLBaseSceneObject* object = rig.scene.GetObjects()->AddNewChild<TGLBaseSceneObject>();
  auto& emitter = object->GetBehaviours()->AddNew<TGLBSoundEmitter>();
  emitter.Source().SetSoundLibrary(&rig.library);
  emitter.Source().SetSoundName("short.wav");
  emitter.SetPlaying(true);
  EXPECT_GT(rig.Render(0.3, 0).peak, 0.01f);
  EXPECT_TRUE(emitter.GetPlaying());
  rig.manager.UpdateSources();
  EXPECT_FALSE(emitter.GetPlaying());
  EXPECT_EQ(rig.manager.Sources().GetCount(), 0);
}

TEST(OpenALLoopback, EndedOneShotSoundsGiveTheirChannelsBack) {
  LoopbackRig rig;
  // Ten short sounds at a time, left to end, forty times over: more plays
  // than OpenAL has sources.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 10; ++i) rig.Source("short.wav", 1.0f, 1);
    ASSERT_NO_THROW(rig.Render(0.15, 0));
    ASSERT_NO_THROW(rig.manager.UpdateSources());
    ASSERT_EQ(rig.manager.Sources().GetCount(), 0);
    ASSERT_EQ(rig.device->ChannelCount(), 0u);
  }
}

TEST(OpenALLoopback, ASoundPastTheDevicesSourcesFailsAloneAndTheOthersPlay) {
  std::vector<std::string> said;
  const auto saved = SoundMessageHandler();
  SoundMessageHandler() = [&](const std::string& m) { said.push_back(m); };
  LoopbackRig rig;
  // The sample may play as often as it likes: only the device runs out.
  rig.manager.SetMaxChannels(1000);
  constexpr int kSources = 257;  // one more than OpenAL Soft's sources
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < kSources; ++i) rig.Source("short.wav", 0.01f, 1);
    Stereo heard;
    ASSERT_NO_THROW(heard = rig.Render(0.15, 0));
    EXPECT_GT(heard.peak, 0.01f);
    EXPECT_EQ(said, (std::vector<std::string>(round + 1, "BASS Error 18")));
    EXPECT_EQ(rig.manager.Sources().GetCount(), kSources - 1);
    // All ended: every source and channel is given back.
    ASSERT_NO_THROW(rig.manager.UpdateSources());
    EXPECT_EQ(rig.manager.Sources().GetCount(), 0);
    EXPECT_EQ(rig.device->ChannelCount(), 0u);
  }
  SoundMessageHandler() = saved;
}

// WAV files the loader takes and the decoder refuses: each play of one
// leaves nothing behind, the refusal is raised once, and a sound beside
// it plays on.
TEST(OpenALLoopback, ASoundTheDeviceRefusesGoesAtOnceAndIsSaidOnce) {
  using wav_bytes::Format;
  struct Case {
    const char* name;
    wav_bytes::Bytes bytes;
  } cases[] = {
      {"an empty data chunk", wav_bytes::Riff({{"fmt ", Format(1, 1, kRate, 16)}, {"data", {}}}).bytes},
      {"9 channels", wav_bytes::Riff({{"fmt ", Format(1, 9, kRate, 16)}, {"data", wav_bytes::Bytes(1800, 0)}}).bytes},
      {"format tag 0x1234",
       wav_bytes::Riff({{"fmt ", Format(0x1234, 1, kRate, 16)}, {"data", wav_bytes::Bytes(1000, 0)}}).bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackRig rig;
    TGLSoundSample* refused = rig.library.Samples().Add();
    refused->SetName("refused.wav");
    TGLWAVFile wav;
    TMemoryStream stream(c.bytes);
    ASSERT_NO_THROW(wav.LoadFromStream(stream));
    refused->SetData(&wav);
    rig.Source("tone.wav", 1.0f);
    TGLBaseSceneObject* object = rig.scene.GetObjects()->AddNewChild<TGLBaseSceneObject>();
    auto& emitter = object->GetBehaviours()->AddNew<TGLBSoundEmitter>();
    emitter.Source().SetSoundLibrary(&rig.library);
    emitter.Source().SetSoundName("refused.wav");
    std::vector<std::string> raised;
    for (int play = 0; play < 100; ++play) {
      emitter.SetPlaying(true);
      try {
        rig.manager.UpdateSources();
      } catch (const EAssertionFailed& e) {
        raised.push_back(e.Message());
      }
      ASSERT_FALSE(emitter.GetPlaying()) << "play " << play;
      ASSERT_EQ(rig.manager.Sources().GetCount(), 1) << "play " << play;
    }
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised[0].find("BASS Error 41"), std::string::npos) << raised[0];
    EXPECT_EQ(rig.device->ChannelCount(), 1u);
    EXPECT_GT(rig.Render(0.1).peak, 0.01f);
  }
}

// Sounds with no frame to play, empty files among them: however often one
// is played, every play of it goes (at once, or when its update finds it
// ended), no channel of it is left on the device, it is refused at most
// once, and the sound beside it plays on. Bytes that play, loaded into the
// same sample afterwards, are played again.
TEST(OpenALLoopback, NoPlayOfASoundWithoutFramesIsLeftBehind) {
  using wav_bytes::Format;
  struct Case {
    const char* name;
    bool mp3;
    wav_bytes::Bytes bytes;
  } cases[] = {
      {"an empty MP3 file", true, {}},
      {"an MP3 file of junk", true, wav_bytes::Bytes(4000, 0x5A)},
      {"one data byte", false, wav_bytes::Riff({{"fmt ", Format(1, 1, kRate, 16)}, {"data", {7}}}).bytes},
      {"no frames", false, wav_bytes::Riff({{"fmt ", Format(1, 2, kRate, 16)}, {"data", {}}}).bytes},
      {"format tag 0x55", false,
       wav_bytes::Riff({{"fmt ", Format(0x55, 1, kRate, 16)}, {"data", wav_bytes::Bytes(1000, 0)}}).bytes},
  };
  constexpr int kPlays = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackRig rig;
    TGLSoundSample* silent = rig.library.Samples().Add();
    silent->SetName("silent");
    if (c.mp3) {
      TGLMP3File mp3;
      TMemoryStream stream(c.bytes);
      ASSERT_NO_THROW(mp3.LoadFromStream(stream));
      silent->SetData(&mp3);
    } else {
      TGLWAVFile wav;
      TMemoryStream stream(c.bytes);
      ASSERT_NO_THROW(wav.LoadFromStream(stream));
      silent->SetData(&wav);
    }
    rig.Source("tone.wav", 1.0f);
    // Two emitters on the one sample, and plays of the manager's own.
    std::vector<TGLBSoundEmitter*> emitters;
    for (int i = 0; i < 2; ++i) {
      TGLBaseSceneObject* object = rig.scene.GetObjects()->AddNewChild<TGLBaseSceneObject>();
      auto& emitter = object->GetBehaviours()->AddNew<TGLBSoundEmitter>();
      emitter.Source().SetSoundLibrary(&rig.library);
      emitter.Source().SetSoundName("silent");
      emitters.push_back(&emitter);
    }
    int raised = 0;
    auto update = [&] {
      try {
        rig.manager.UpdateSources();
      } catch (const EAssertionFailed& e) {
        ++raised;
        EXPECT_NE(e.Message().find("BASS Error 41"), std::string::npos) << e.Message();
      }
    };
    for (int play = 0; play < kPlays; ++play) {
      for (TGLBSoundEmitter* emitter : emitters) emitter->SetPlaying(true);
      rig.Source("silent", 1.0f, 1);
      update();
      // One that the device took ends by the next update at the latest.
      update();
      ASSERT_EQ(rig.manager.Sources().GetCount(), 1) << "play " << play;
      ASSERT_EQ(rig.device->ChannelCount(), 1u) << "play " << play;
    }
    for (TGLBSoundEmitter* emitter : emitters) EXPECT_FALSE(emitter->GetPlaying());
    EXPECT_LE(raised, 1);
    EXPECT_GT(rig.Render(0.1).peak, 0.01f);

    // Bytes that play, in the same sample: its plays are tried anew.
    TGLWAVFile good;
    TMemoryStream stream(wav_bytes::Pcm16(kRate, 1, wav_bytes::Sine(kRate, 440.0, 1.0, 0.5)));
    good.LoadFromStream(stream);
    silent->SetData(&good);
    emitters[0]->SetPlaying(true);
    ASSERT_NO_THROW(rig.manager.UpdateSources());
    EXPECT_TRUE(emitters[0]->GetPlaying());
    EXPECT_EQ(rig.manager.Sources().GetCount(), 2);
    EXPECT_EQ(rig.device->ChannelCount(), 2u);
  }
}

TEST(OpenALLoopback, EndedSoundsDoNotCrowdOutOneStillPlaying) {
  LoopbackRig rig;
  TGLBaseSceneObject* near = rig.scene.GetObjects()->AddNewChild<TGLBaseSceneObject>();
  near->GetPosition()->SetPoint(0, 0, -1);
  TGLBaseSceneObject* far = rig.scene.GetObjects()->AddNewChild<TGLBaseSceneObject>();
  far->GetPosition()->SetPoint(0, 0, -50);
  // As many ended plays of the click as the sample may have at once.
  for (int i = 0; i < rig.manager.GetMaxChannels(); ++i) rig.Source("short.wav", 1.0f, 1)->SetOrigin(near);
  rig.Render(0.15, 0);
  rig.manager.UpdateSources();
  ASSERT_EQ(rig.manager.Sources().GetCount(), 0);
  // One far away, then one near: the far one plays on.
  rig.Source("short.wav", 1.0f, 1)->SetOrigin(far);
  rig.manager.UpdateSources();
  rig.Source("short.wav", 1.0f, 1)->SetOrigin(near);
  rig.manager.UpdateSources();
  rig.manager.UpdateSources();
  ASSERT_EQ(rig.manager.Sources().GetCount(), 2);
  EXPECT_EQ(rig.manager.Sources().GetItems(0)->GetOrigin(), far);
}

TEST(OpenALLoopback, TheForestEnvironmentLeavesAReverbTail) {
  struct Case {
    TGLSoundEnvironment environment;
    bool tail;
  } cases[] = {{seDefault, false}, {seForest, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    LoopbackRig rig;
    rig.manager.SetEnvironment(c.environment);
    rig.Source("short.wav", 1.0f, 1);
    rig.Render(0.1, 0);
    // The 0.1 s sound is over; only the room's echo remains.
    const Stereo after = rig.Render(0.2, 0.02);
    if (c.tail)
      EXPECT_GT(after.peak, 1e-3f);
    else
      EXPECT_LT(after.peak, 1e-4f);
  }
}

}  // namespace
