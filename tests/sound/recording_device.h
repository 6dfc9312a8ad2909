/*
 * Every override appends a text record of its call to calls through Log, so a test compares Take's
 * result against expected strings such as "Init(44100)". Handles come from two counters that only
 * rise, so a freed sample's number is never handed out again. A channel counts against
 * channelLimit from SamplePlay3D until ChannelStop, even after EndChannel has marked it ended,
 * while ChannelIsActive looks only at the ended set. A failing call stores a code that
 * ErrorGetCode returns until another failure overwrites it.
 */
#pragma once
// An audio device that records each call with its values ("Name(a, b)"),
// for the sound manager's tests. Samples are numbered from 101, channels
// from 201; a test ends a channel's sound with EndChannel, makes calls
// fail with the fail* switches and limits the channels playing at once.
// Like the real device it refuses an empty sound.

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_device.h"

class RecordingDevice : public audio::AudioDevice {
public:
  // Grows in call order until Take empties it.
  std::vector<std::string> calls;
  // failInit and failStart make Init and Start return false; failLoad makes every SampleLoad
  // return handle 0.
  bool failInit = false, failStart = false, failLoad = false;
  // Loads of these byte counts fail too.
  std::set<std::size_t> refusedSizes;
  // Channels not yet stopped, at most.
  std::size_t channelLimit = 1000000;

  // The calls since the last Take.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  // Marks the channel ended only for ChannelIsActive; it stays in live, so it still counts against
  // channelLimit until ChannelStop.
  void EndChannel(audio::Handle channel) { ended.insert(channel); }

  // Writes a vector as "(x y z)", each component formatted through F.
  static std::string V(const audio::Vec3& v) { return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")"; }
  // %g keeps at most six significant digits and drops trailing zeros, so 1.0f prints "1" and 0.5f
  // prints "0.5", which keeps the recorded strings short and predictable.
  static std::string F(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    return text;
  }

  // The comma operator logs the call first, then yields the result.
  bool Probe() override { return Log("Probe()"), true; }
  bool Init(int frequency) override { return Log("Init(" + std::to_string(frequency) + ")"), !failInit; }
  bool Start() override { return Log("Start()"), !failStart; }
  bool Stop() override { return Log("Stop()"), true; }
  bool Free() override { return Log("Free()"), true; }
  bool Set3DAlgorithm(audio::Algorithm3D a) override {
    return Log("Set3DAlgorithm(" + std::to_string(static_cast<int>(a)) + ")"), true;
  }
  bool SetVolume(int volume) override { return Log("SetVolume(" + std::to_string(volume) + ")"), true; }
  bool Set3DFactors(float d, float r, float p) override {
    return Log("Set3DFactors(" + F(d) + ", " + F(r) + ", " + F(p) + ")"), true;
  }
  bool SetEnvironment(int preset) override { return Log("SetEnvironment(" + std::to_string(preset) + ")"), true; }
  bool HasEnvironment() override { return true; }
  // The data pointer is ignored; only size, max and flags reach the record, with flags in hex.
  audio::Handle SampleLoad(const void*, std::size_t size, int max, std::uint32_t flags) override {
    char text[96];
    std::snprintf(text, sizeof text, "SampleLoad(%zu, %d, 0x%X)", size, max, flags);
    Log(text);
    // No bytes are no sound, as for the real device.
    if (size == 0 || failLoad || refusedSizes.count(size)) return error = audio::kErrorFileFormat, 0;
    // Post-increment, so the first successful load returns 101 and the next 102.
    return nextSample++;
  }
  bool SampleFree(audio::Handle s) override { return Log("SampleFree(" + std::to_string(s) + ")"), true; }
  audio::Handle SamplePlay3D(audio::Handle s, const audio::Vec3& p, const audio::Vec3& o, const audio::Vec3& v) override {
    Log("SamplePlay3D(" + std::to_string(s) + ", " + V(p) + ", " + V(o) + ", " + V(v) + ")");
    // With channelLimit 2 and channels 201 and 202 not stopped, a third play returns 0 with the
    // no-channel code and nextChannel does not advance.
    if (live.size() >= channelLimit) return error = audio::kErrorNoChannel, 0;
    live.insert(nextChannel);
    return nextChannel++;
  }
  bool ChannelIsActive(audio::Handle c) override {
    Log("ChannelIsActive(" + std::to_string(c) + ")");
    // Handle 0 is never active, the same 0 that a failed play returns.
    return c != 0 && !ended.count(c);
  }
  bool ChannelSet3DPosition(audio::Handle c, const audio::Vec3& p, const audio::Vec3& o, const audio::Vec3& v) override {
    return Log("ChannelSet3DPosition(" + std::to_string(c) + ", " + V(p) + ", " + V(o) + ", " + V(v) + ")"), true;
  }
  bool ChannelSet3DAttributes(audio::Handle c, int mode, float min, float max, int in, int out, int vol) override {
    return Log("ChannelSet3DAttributes(" + std::to_string(c) + ", " + std::to_string(mode) + ", " + F(min) + ", " +
               F(max) + ", " + std::to_string(in) + ", " + std::to_string(out) + ", " + std::to_string(vol) + ")"),
           true;
  }
  bool ChannelSetAttributes(audio::Handle c, int frequency, int volume, int pan) override {
    return Log("ChannelSetAttributes(" + std::to_string(c) + ", " + std::to_string(frequency) + ", " +
               std::to_string(volume) + ", " + std::to_string(pan) + ")"),
           true;
  }
  bool ChannelStop(audio::Handle c) override {
    // Erasing an unknown or already stopped handle leaves live unchanged.
    live.erase(c);
    return Log("ChannelStop(" + std::to_string(c) + ")"), true;
  }
  bool ChannelPause(audio::Handle c) override { return Log("ChannelPause(" + std::to_string(c) + ")"), true; }
  bool ChannelResume(audio::Handle c) override { return Log("ChannelResume(" + std::to_string(c) + ")"), true; }
  bool Set3DPosition(const audio::Vec3& p, const audio::Vec3& v, const audio::Vec3& f, const audio::Vec3& t) override {
    return Log("Set3DPosition(" + V(p) + ", " + V(v) + ", " + V(f) + ", " + V(t) + ")"), true;
  }
  bool Apply3D() override { return Log("Apply3D()"), true; }
  float GetCPU() override { return -1.0f; }
  int ErrorGetCode() override { return error; }

private:
  void Log(const std::string& call) { calls.push_back(call); }
  audio::Handle nextSample = 101, nextChannel = 201;
  std::set<audio::Handle> ended, live;
  // Starts at the file-format code, so ErrorGetCode reports that code even before any call has
  // failed.
  int error = audio::kErrorFileFormat;
};
