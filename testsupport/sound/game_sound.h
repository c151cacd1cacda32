#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/sound/loopback_sound.h"

// Sound-volume entries a test names, looked up by the exact name; any other name gets the data
// manager's answer for a sound it does not know. Installed as the data manager for its lifetime.
class TsSoundVolumes final : public OruDefaultDataMgr {
public:
    TsSoundVolumes() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~TsSoundVolumes() { gIOruDataMgr = mPrevious; }
    TsSoundVolumes(const TsSoundVolumes&) = delete;
    TsSoundVolumes& operator=(const TsSoundVolumes&) = delete;

    // Each entry takes the next sample slot; it is heard up to `maxDistance` away.
    void Add(const std::string& name, float length, float volume = 1.0f, float maxDistance = 100.0f) {
        SoundVolEntry entry;
        entry.mLength = length;
        entry.mVolume = volume;
        entry.mMinDistance = 1.0f;
        entry.mMaxDistance = maxDistance;
        entry.mRunningNumber = static_cast<uint32_t>(mEntries.size());
        mEntries[name] = entry;
    }
    const SoundVolEntry& GetSoundVolume(const KvString& soundName) const override {
        const auto found = mEntries.find(soundName.Chars() ? soundName.Chars() : "");
        return found != mEntries.end() ? found->second : OruDefaultDataMgr::GetSoundVolume(soundName);
    }
    uint32_t GetSoundVolumeCount() const override { return static_cast<uint32_t>(mEntries.size()); }

private:
    std::map<std::string, SoundVolEntry> mEntries;
    IOruDataMgr* mPrevious;
};

// A simulation that counts what the sound manager asks of it.
class TsSoundSimulation final : public OruDefaultSimulationMgr {
public:
    TsSoundSimulation() : mPrevious(gIOruSimulationMgr) { gIOruSimulationMgr = this; }
    ~TsSoundSimulation() { gIOruSimulationMgr = mPrevious; }
    TsSoundSimulation(const TsSoundSimulation&) = delete;
    TsSoundSimulation& operator=(const TsSoundSimulation&) = delete;

    void UpdateSoundOcclusion(IOruSoundObject& sound, bool checkOutdoor) override {
        (void)checkOutdoor;
        mRegistered.push_back(&sound);
    }
    bool GetListenerEnvironment(KvListenerEnvironment& out) override {
        (void)out;
        ++mSurroundings;
        return false;
    }
    void ReportVoiceLine(const char* fileName, int32_t speaker) override {
        mVoiceLines.push_back(std::string(fileName ? fileName : "") + " " + std::to_string(speaker));
    }

    std::vector<IOruSoundObject*> mRegistered;
    int mSurroundings = 0;
    std::vector<std::string> mVoiceLines;

private:
    IOruSimulationMgr* mPrevious;
};

// The game's sound manager over the process's device manager on the loopback device, with tones
// of the test's own as its sounds and the clocks stopped.
class TsGameSoundTest : public ::testing::Test {
protected:
    static constexpr int32_t kSlots = 16;

    void SetUp() override {
        Device().UseLoopbackDevice(kTsLoopbackRate);
        Device().SetSampleCount(kSlots);
        mSound.CreateDevice();
        ASSERT_TRUE(mSound.IsDeviceActive()) << mLog.Text();
    }
    void TearDown() override {
        mSound.Shutdown();
        mSound.ReleaseDevice(false);
        Device().UseLoopbackDevice(0);
    }
    static KvSoundMgrPC& Device() { return KvSoundMgrPC::Instance(); }
    PlatAudioDevice& Mixer() { return *Device().GetDevice(); }

    // A 441 Hz tone of `seconds` with its sound-volume entry; `silence` seconds of nothing follow
    // it. The name to load it by is its path.
    std::string Tone(const std::string& name, double seconds, double silence = 0.0) {
        std::string wave = TsToneWave(kTsLoopbackRate, 441.0, seconds);
        if (silence > 0.0) {
            std::vector<int16_t> samples =
                TsSineSamples(kTsLoopbackRate, 441.0, 0.5, static_cast<size_t>(kTsLoopbackRate * seconds));
            samples.resize(samples.size() + static_cast<size_t>(kTsLoopbackRate * silence));
            std::vector<uint8_t> bytes;
            for (const int16_t sample : samples) {
                bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) & 0xFF));
                bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
            }
            wave = SampleWaveBytes(1, 16, kTsLoopbackRate, bytes);
        }
        mFolder.Write(name, wave);
        const std::string path = mFolder.File(name);
        mVolumes.Add(path, static_cast<float>(seconds + silence));
        return path;
    }
    // The left and right levels of the next `seconds` mixed.
    TsStereoLevels Heard(double seconds) {
        const auto frames = static_cast<size_t>(kTsLoopbackRate * seconds);
        const std::vector<float> mixed = TsRenderLoopback(Mixer(), frames);
        return TsLevels(mixed, 0, frames);
    }

    TsFakeTimeSource mClock{1000000000ull};
    TsLogCapture mLog;
    TsTempDir mFolder;
    TsSoundVolumes mVolumes;
    TsSoundSimulation mSimulation;
    OruSoundMgr mSound;
};
