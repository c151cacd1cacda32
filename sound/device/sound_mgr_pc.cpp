/*
 * Owns one output device, the reverb made on it and a table of samples by slot, and keeps plain
 * pointers to the effects, tracks and players that use them. CreateDevice comes before LoadSample,
 * because a sample is built with the device and reverb of that moment; on release the samples
 * therefore go first, then the reverb, then the device. SetListener only stages a listener;
 * CommitDeferredSettings sends it, places the effects against it and times the release of idle
 * buffers. SetEnvironment turns a room number into a preset and a stretch for the reverb.
 */
#include "sound/device/sound_mgr_pc.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/diagnostics/library_error.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "framework/objects/clock.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_reverb.h"
#include "sound/device/media_player.h"
#include "sound/device/music.h"
#include "sound/device/snd_effect.h"
#include "sound/device/snd_sample.h"
#include "sound/device/sound_axes.h"

namespace {

// The game's own rooms and a few of the standard ones are a standard preset at a room size of
// their own; the size stretches the preset's decay and delays from the size it was made for.
struct SoundMappedEnvironment {
    int32_t environment;
    int32_t preset;
    float size;
    // Divides `size` in SetEnvironment, so it must not be zero.
    float presetSize;
};
// FOREST, for example, loads preset 19 stretched by 75 / 42.5, about 1.76. PLAIN is listed only
// for its size, since its preset is its own number. A number not listed goes to the reverb as it
// is, at scale 1.
constexpr SoundMappedEnvironment kSoundMappedEnvironments[] = {
    {2, 2, 10.0f, 1.9f},     // ROOM
    {15, 19, 75.0f, 42.5f},  // FOREST as PLAIN
    {19, 19, 100.0f, 42.5f}, // PLAIN
    {32, 17, 40.0f, 100.0f}, // EMB_CITY as MOUNTAINS
    {33, 12, 4.0f, 1.8f},    // EMB_ALLEY as HALLWAY
    {34, 12, 25.0f, 1.8f},   // CONCRETE_ROOM as HALLWAY
    {35, 21, 0.8f, 1.7f},    // SHELL_SHOCK as SEWERPIPE
};

void SoundLogError(const char* text, int32_t error) {
    KvLogLibraryError(text, PlatAudioErrorName(error));
}

// One NaN or infinite component is enough to refuse the whole vector.
bool SoundFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// Built on the first call and destroyed at process exit. The constructor is public as well, so
// separate managers can exist beside this one.
KvSoundMgrPC& KvSoundMgrPC::Instance() {
    static KvSoundMgrPC instance;
    return instance;
}

// Defaulted here because the header only forward-declares the types its unique_ptr members delete.
KvSoundMgrPC::KvSoundMgrPC() = default;

KvSoundMgrPC::~KvSoundMgrPC() {
    Shutdown();
    // A device created after Shutdown is released all the same.
    ReleaseDevice();
    // Effects, tracks and players are not owned and may outlive the manager, so they are told
    // last, once the releases above no longer need the lists.
    for (KvSndEffect* effect : mEffects) {
        effect->ForgetManager();
    }
    for (KvMusic* music : mTracks) {
        music->ForgetManager();
    }
    for (KvMediaPlayer* player : mPlayers) {
        player->ForgetManager();
    }
}

// Sizes the sample table and opens no device; samples already loaded are destroyed. It cannot
// fail.
bool KvSoundMgrPC::Initialize(int32_t sampleCount) {
    SetSampleCount(sampleCount);
    return true;
}

// Works once: mShutDown is never cleared, so a device created later is let go by ReleaseDevice or
// the destructor, not by a second call.
void KvSoundMgrPC::Shutdown() {
    if (!mShutDown) {
        ReleaseDevice();
        mShutDown = true;
    }
}

bool KvSoundMgrPC::OpenDevice() {
    int32_t error = kPlatAudioOk;
    if (mLoopbackRate > 0) {
        mDevice = PlatAudioDevice::OpenLoopback(mLoopbackRate, &error);
    } else {
        // The first listed output that opens wins. If none does, one more open is tried below with
        // mDeviceFound still false, and CreateDevice then logs no driver name.
        for (const std::string& name : PlatAudioDevice::ListOutputs()) {
            mDevice = PlatAudioDevice::OpenOutput(name, &error);
            if (mDevice) {
                KvLog("KvSoundMgrPC: Selecting sound device ", name);
                mDeviceFound = true;
                break;
            }
        }
        if (!mDevice) {
            mDevice = PlatAudioDevice::OpenOutput("", &error);
        }
    }
    if (!mDevice) {
        SoundLogError("KvndMgr: Could not create DirectSound ", error);
        return false;
    }
    return true;
}

bool KvSoundMgrPC::CreateDevice(bool useEax, bool alternateCache, bool software) {
    if (mCreated) {
        return true;
    }
    // Back to none, so that the first room number set on the new device differs from it and
    // reaches the reverb.
    mEnvironment.mEnvironment = -1;
    mDeviceFound = false;
    if (!OpenDevice()) {
        return false;
    }
    if (const int32_t error = mDevice->Start()) {
        Shutdown();
        SoundLogError("KvndMgr: Could not set coop level ", error);
        return false;
    }
    if (mDeviceFound) {
        KvLog("   driver is ", mDevice->GetDriverName());
    }
    // Mixing in software keeps to plain stereo: no room effects.
    DetectEax(useEax && !software);
    mSoftware = software;
    mAlternateCache = alternateCache || software;
    mCreated = true;
    return true;
}

// A reverb that cannot be made is logged but does not fail CreateDevice: the device plays on with
// mReverb null.
void KvSoundMgrPC::DetectEax(bool useEax) {
    mReverb.reset();
    if (!useEax || !mDevice->HasEffects()) {
        return;
    }
    int32_t error = kPlatAudioOk;
    mReverb = PlatAudioReverb::Create(*mDevice, &error);
    if (!mReverb) {
        SoundLogError("KvSoundManager: Buffer for EAX support create failed: ", error);
        return;
    }
    KvLog("KvSoundManager: EAX 2.0 Support Detected  ");
}

void KvSoundMgrPC::ReleaseDevice() {
    // Samples were given raw pointers to the device and reverb, so they must be gone before either
    // is reset.
    ReleaseAll(true);
    for (KvMediaPlayer* player : mPlayers) {
        player->ForgetSound();
    }
    // A device that opened but did not start leaves mCreated false, hence the test of mDevice too.
    if (mCreated || mDevice) {
        mReverb.reset();
        mDevice.reset();
        mCreated = false;
    }
}

void KvSoundMgrPC::SetEnvironment(int32_t environment, uint8_t unused) {
    (void)unused;
    if (!mCreated || environment == mEnvironment.mEnvironment) {
        return;
    }
    // Recorded before the reverb is looked at, so GetEnvironment reports the number even without
    // room effects or when the preset is refused below.
    mEnvironment.mEnvironment = environment;
    if (!mReverb) {
        return;
    }
    int32_t preset = environment;
    float scale = 1.0f;
    for (const SoundMappedEnvironment& mapped : kSoundMappedEnvironments) {
        if (mapped.environment == environment) {
            preset = mapped.preset;
            scale = mapped.size / mapped.presetSize;
        }
    }
    if (const int32_t error = mReverb->LoadPreset(preset, scale)) {
        SoundLogError("KvSoundMgr: Unable to set environment", error);
    }
}

// The three vectors are checked before any is passed on, so a bad one leaves the earlier listener
// whole. Without a device the call succeeds and does nothing.
int32_t KvSoundMgrPC::SetListener(const KvVector3& position, const KvVector3& front, const KvVector3& top) {
    if (!mCreated || !mDevice) {
        return kPlatAudioOk;
    }
    if (!SoundFinite(position)) {
        SoundLogError("KvSoundMgr: Unable to set Listener Position", kPlatAudioInvalidValue);
        return kPlatAudioInvalidValue;
    }
    if (!SoundFinite(front) || !SoundFinite(top)) {
        SoundLogError("KvSoundMgr: Unable to set Listener orient", kPlatAudioInvalidValue);
        return kPlatAudioInvalidValue;
    }
    mDevice->SetListener(KvToAudioAxes(position), KvToAudioAxes(front), KvToAudioAxes(top));
    return kPlatAudioOk;
}

void KvSoundMgrPC::CommitDeferredSettings() {
    if (!mCreated || !mDevice) {
        return;
    }
    // A failed commit also skips effect placement and the idle collection for this call.
    if (const int32_t error = mDevice->CommitListener()) {
        SoundLogError("KvSoundMgr: Unable to commit deferred settings", error);
        return;
    }
    const PlatAudioVec listener = mDevice->GetListenerPosition();
    for (KvSndEffect* effect : mEffects) {
        effect->CommitPlacement(listener);
    }
    if (!gKvClock) {
        return;
    }
    const float now = gKvClock->GetRealTime();
    // Zero means no interval has begun: the first commit only notes the time. Begun at 0.1 s, the
    // first collection falls due at 5.1 s.
    if (mLastCollection <= 0.0f) {
        mLastCollection = now;
        return;
    }
    // A clock put back collects at once rather than waiting for it to catch up.
    if (now - mLastCollection >= kIdleCollectionPeriod || now < mLastCollection) {
        ReleaseIdleBuffers();
        mLastCollection = now;
    }
}

void KvSoundMgrPC::ReleaseAll(bool destroy) {
    // The table is the samples' only owner, so a slot that lets go of its sample destroys it
    // either way: an emptied slot never leaves a sample behind that nothing frees.
    (void)destroy;
    // Nothing may go on holding a voice of a sample about to go.
    for (KvSndEffect* effect : mEffects) {
        effect->ForgetSample();
    }
    for (KvMusic* music : mTracks) {
        music->ForgetSample();
    }
    // Slots are emptied, not removed, so the table keeps its size and slot numbers stay valid.
    for (std::unique_ptr<KvSndSample>& sample : mSamples) {
        sample.reset();
    }
}

void KvSoundMgrPC::ReleaseIdleBuffers() {
    for (const std::unique_ptr<KvSndSample>& sample : mSamples) {
        if (sample) {
            sample->ReleaseIdle();
        }
    }
}

KvSndSample* KvSoundMgrPC::LoadSample(int32_t slot, const char* name, bool stream) {
    if (slot < 0 || slot >= GetSampleCount()) {
        return nullptr;
    }
    std::unique_ptr<KvSndSample>& entry = mSamples[static_cast<size_t>(slot)];
    // Only an empty slot takes the name and the stream flag; a filled one ignores both and returns
    // what it holds.
    if (name && !entry) {
        KvFileName file(name);
        file.Find();
        entry = std::make_unique<KvSndSample>(file.GetPath(), mDevice.get(), mReverb.get(), mAlternateCache,
                                              mSoftware, stream);
    }
    return entry.get();
}

// Effects and tracks must forget their samples before the table is cleared. A negative count gives
// an empty table; cast straight to size_t, -4 would ask for a huge one.
void KvSoundMgrPC::SetSampleCount(int32_t count) {
    ReleaseAll(true);
    mSamples.clear();
    mSamples.resize(count > 0 ? static_cast<size_t>(count) : 0u);
}

std::unique_ptr<KvSndEffect> KvSoundMgrPC::CreateEffect(bool is3D) {
    return std::make_unique<KvSndEffect>(this, is3D, mSoftware);
}

std::unique_ptr<KvMusic> KvSoundMgrPC::CreateMusic() {
    return std::make_unique<KvMusic>(this);
}

// Keeps a plain pointer that commits and releases call through, so the effect must be removed
// before it is destroyed. Adding it twice would have it called twice.
void KvSoundMgrPC::AddEffect(KvSndEffect* effect) {
    mEffects.push_back(effect);
}

void KvSoundMgrPC::RemoveEffect(KvSndEffect* effect) {
    // Takes out all equal entries and does nothing when there is none.
    std::erase(mEffects, effect);
}

void KvSoundMgrPC::AddMusic(KvMusic* music) {
    mTracks.push_back(music);
}

void KvSoundMgrPC::RemoveMusic(KvMusic* music) {
    std::erase(mTracks, music);
}

void KvSoundMgrPC::AddPlayer(KvMediaPlayer* player) {
    mPlayers.push_back(player);
}

void KvSoundMgrPC::RemovePlayer(KvMediaPlayer* player) {
    std::erase(mPlayers, player);
}
