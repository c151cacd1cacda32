/*
 * Runs the game's sound: it opens and closes the device behind the KvSoundMgrPC singleton, owns
 * the sound objects in lists, and turns game messages into sounds and listener moves. Initialize
 * reads the options before it creates the device, because the device is made from them. After that
 * Update drives Step once a frame, while camera messages move the listener and, after enough
 * travel, start the mission's ambience, choose the room environment and register sounds again.
 * ResetMission, HandleMissionOver and Shutdown share DropMissionSounds to clear what belongs to
 * one mission. The device, paused, mission-over and world-suspended states gate much of this, so
 * changing one of them affects several methods.
 */
#include "sound/sound_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "platform/time/time.h"
#include "sound/device/music.h"
#include "sound/device/snd_effect.h"
#include "sound/line_sound_group.h"
#include "sound/sound_emitter.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "state/state_mgr.h"

OruSoundMgr* gOruSoundMgr = nullptr;

namespace {

// Far from ordinary positions on purpose: the next camera view then lies more than
// kListenerFollowUpDistance away, which forces a full follow-up in HandleCameraView.
const KvVector3 kUnplacedListener(-1000.0f, -1000.0f, -1000.0f);

bool SoundFinite(const float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// Without options the result keeps the struct's defaults, with every switch on and every volume at
// 1. The options hold their switches as numbers, so anything but zero counts as on.
OruSoundSettings SoundSettingsFrom(const OruOptions* options) {
    OruSoundSettings settings;
    if (!options) {
        return settings;
    }
    settings.mSwitch[IOruSoundMgr::kCategoryEffects] = options->mEffectsSwitch != 0;
    settings.mSwitch[IOruSoundMgr::kCategoryMusic] = options->mMusicSwitch != 0;
    settings.mSwitch[IOruSoundMgr::kCategoryVoice] = options->mVoiceSwitch != 0;
    settings.mSwitch[IOruSoundMgr::kCategoryMaster] = options->mMasterSwitch != 0;
    settings.mVolume[IOruSoundMgr::kCategoryEffects] = options->mEffectsVolume;
    settings.mVolume[IOruSoundMgr::kCategoryMusic] = options->mMusicVolume;
    settings.mVolume[IOruSoundMgr::kCategoryVoice] = options->mVoiceVolume;
    settings.mVolume[IOruSoundMgr::kCategoryMaster] = options->mMasterVolume;
    settings.mAlternateCache = options->mAlternateCache != 0;
    settings.mUseEax = options->mUseEAX != 0;
    settings.mSoftware = options->mSoundInSoftware != 0;
    return settings;
}

} // namespace

OruSoundMgr::OruSoundMgr() = default;

OruSoundMgr::~OruSoundMgr() {
    // The sound objects go before the device they play on. The device is then released directly,
    // because the member ReleaseDevice would keep it open after a finished mission.
    Shutdown();
    if (mDeviceActive) {
        KvSoundMgrPC::Instance().ReleaseDevice();
        mDeviceActive = 0;
    }
}

int32_t OruSoundMgr::Initialize(void* window, bool startFlag) {
    (void)window;
    mWorldSuspended = false;
    mLowAmbienceStarted = false;
    mStartFlag = startFlag;
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    KvSoundMgrPC::Instance().Initialize(static_cast<int32_t>(gIOruDataMgr->GetSoundVolumeCount()));
    // The options are read only on the first call. A later Initialize keeps whatever the option
    // screens changed in mSettings since; ApplySoundOptions is the way to take the options again.
    if (!mSettingsRead) {
        mSettings = SoundSettingsFrom(options);
        mSettingsRead = true;
    }
    // A dedicated server never opens a device, not even for its first frames.
    if (gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        // Has to be set before CreateDevice, which checks it. Nothing in this class's code here
        // sets it back to false.
        mDeviceDisabled = true;
    }
    CreateDevice();
    BuildVoiceBanks();
    mListenerPosition = kUnplacedListener;
    mEnvironment = -1;
    mStopwatchMs = PlatGetMilliseconds();
    return KvAudioMgr::Initialize();
}

void OruSoundMgr::ApplySoundOptions() {
    ApplySoundSettings(SoundSettingsFrom(gIOruStateMgr->GetOruOptions()));
}

void OruSoundMgr::CreateDevice() {
    // Makes repeated calls harmless. A failed attempt leaves mDeviceActive at 0, so a later call
    // tries again.
    if (mDeviceActive || mDeviceDisabled) {
        return;
    }
    mDeviceActive = KvSoundMgrPC::Instance().CreateDevice(mSettings.mUseEax, mSettings.mAlternateCache,
                                                          mSettings.mSoftware)
                        ? 1
                        : 0;
}

void OruSoundMgr::ReleaseDevice(bool disable) {
    // The flag only latches: once it is true, a later ReleaseDevice(false) cannot clear it, and
    // CreateDevice keeps refusing.
    if (!mDeviceDisabled) {
        mDeviceDisabled = disable;
    }
    // A mission that is over keeps its device until the next one is set up.
    if (mDeviceActive && !mMissionOver) {
        KvSoundMgrPC::Instance().ReleaseDevice();
        mDeviceActive = 0;
    }
}

void OruSoundMgr::SetSoundDisabled(bool disabled) {
    if (disabled) {
        ReleaseDevice(true);
    }
}

std::unique_ptr<KvSndEffect> OruSoundMgr::CreateDeviceEffect(bool is3D) {
    // Callers must be ready for null here. A sound object can exist while no device is open, since
    // CreateSound3D and CreateSound2D ask only whether sound is disabled.
    if (!mDeviceActive) {
        return nullptr;
    }
    return KvSoundMgrPC::Instance().CreateEffect(is3D);
}

std::unique_ptr<KvMusic> OruSoundMgr::CreateDeviceMusic() {
    if (!mDeviceActive) {
        return nullptr;
    }
    return KvSoundMgrPC::Instance().CreateMusic();
}

float OruSoundMgr::GetCategoryVolume(int32_t category) const {
    // IsCategoryEnabled also rejects a category outside the array, so this test has to stay ahead
    // of the indexing below.
    if (!IsCategoryEnabled(category)) {
        return 0.0f;
    }
    // The master volume scales the category's own: effects at 0.5 under a master of 0.8 give 0.4.
    return mSettings.mVolume[category] * mSettings.mVolume[IOruSoundMgr::kCategoryMaster];
}

// The list owns the new object and the caller gets a borrowed pointer. That pointer survives
// growth of the vector, which moves the unique_ptr and not the object, but it dies when the entry
// is erased.
OruSoundObject* OruSoundMgr::AddSound(SoundList& list, bool object3D, bool effect3D) {
    std::unique_ptr<OruSoundObject> sound(new (std::nothrow) OruSoundObject(*this, object3D, effect3D));
    if (!sound) {
        KvLog("OruSoundMgr: out of memory for a sound object");
        return nullptr;
    }
    list.push_back(std::move(sound));
    return list.back().get();
}

OruSoundObject* OruSoundMgr::AddAmbientSound(std::unique_ptr<OruSoundObject> sound) {
    if (!sound) {
        return nullptr;
    }
    mAmbientSounds.push_back(std::move(sound));
    return mAmbientSounds.back().get();
}

void OruSoundMgr::DeleteAll(SoundList& list) {
    // mScriptChannel is a bare pointer to an object owned by a list, so it must be cleared before
    // the list frees that object; otherwise the next dedicated message would use freed memory.
    for (const std::unique_ptr<OruSoundObject>& sound : list) {
        if (sound.get() == mScriptChannel) {
            mScriptChannel = nullptr;
        }
    }
    list.clear();
}

// Sound off for good (a dedicated server) makes no objects: they would never play, and every
// soldier and vehicle would hold some.
IOruSoundObject* OruSoundMgr::CreateSound3D(bool effect3D) {
    // The caller keeps the pointer until it hands it to ReleaseSound. Step updates this list but
    // does not remove finished sounds from it, unlike the 2D list.
    return mDeviceDisabled ? nullptr : AddSound(m3DSounds, true, effect3D);
}

IOruSoundObject* OruSoundMgr::CreateSound2D(bool effect3D) {
    return mDeviceDisabled ? nullptr : AddSound(m2DSounds, false, effect3D);
}

// Looks through the 3D and 2D lists only, so an ambient sound cannot be given back here. Null is
// accepted and ignored, which ResetMission relies on when there is no script channel.
void OruSoundMgr::ReleaseSound(IOruSoundObject* sound) {
    if (!sound) {
        return;
    }
    // Found by address alone: a sound given back twice is no object any more.
    for (SoundList* list : {&m3DSounds, &m2DSounds}) {
        const auto found =
            std::find_if(list->begin(), list->end(), [sound](const std::unique_ptr<OruSoundObject>& owned) {
                // Converting the owned pointer to the interface type makes both sides comparable,
                // and the pointer passed in is never dereferenced, so a stale one can still be
                // looked up.
                return static_cast<IOruSoundObject*>(owned.get()) == sound;
            });
        if (found != list->end()) {
            if (found->get() == mScriptChannel) {
                mScriptChannel = nullptr;
            }
            list->erase(found);
            return;
        }
    }
    KvLog("OruSoundMgr::ReleaseSound: a sound the manager does not hold was given back, nothing freed");
}

// Starts a one-shot that cleans up after itself: it goes into the 2D list, where Step erases it
// once it has finished. The returned pointer is therefore good only for a short time. Null comes
// back when effects are switched off or no object could be made.
IOruSoundObject* OruSoundMgr::PlaySound2D(const char* fileName, float volume) {
    if (!IsCategoryEnabled(kCategoryEffects)) {
        return nullptr;
    }
    OruSoundObject* sound = AddSound(m2DSounds, false, false);
    if (sound) {
        sound->Load(fileName, 0.0f);
        sound->SetScale(volume, true);
        sound->Play(0, 0, 0.0f);
    }
    return sound;
}

IOruSoundObject* OruSoundMgr::PlaySoundAt(const char* fileName, const KvVector3& position, float volume,
                                          uint32_t roomId) {
    if (!IsCategoryEnabled(kCategoryEffects)) {
        return nullptr;
    }
    // A one-shot with a place in the world still belongs to the 2D list, for the sake of Step's
    // clean-up; only its device effect is 3D.
    OruSoundObject* sound = AddSound(m2DSounds, false, true);
    if (sound) {
        sound->Load(fileName, 0.0f);
        // Room ids are stored in 16 bits, so only the low half is kept: 0x10005 becomes 5.
        sound->SetPosition(position, static_cast<uint16_t>(roomId & 0xFFFF));
        sound->SetScale(volume, true);
        sound->Play(0, 0, 0.0f);
    }
    return sound;
}

// Like PlaySoundAt, but the start is put off by `delay` and no volume is set, so the object's own
// starting scale applies.
IOruSoundObject* OruSoundMgr::PlaySoundAtDelayed(const char* fileName, const KvVector3& position,
                                                 uint32_t roomId, float delay, bool mark) {
    if (!IsCategoryEnabled(kCategoryEffects)) {
        return nullptr;
    }
    OruSoundObject* sound = AddSound(m2DSounds, false, true);
    if (sound) {
        sound->Load(fileName, 0.0f);
        sound->SetPosition(position, static_cast<uint16_t>(roomId));
        if (mark) {
            sound->SetNoiseFlag();
        }
        sound->Play(0, 0, delay);
    }
    return sound;
}

// Registers again the sounds that are still going, since what they passed on before was worked out
// for an older listener position. In the 2D list only loops with an automatic stop count; ordinary
// one-shots are left to run out.
void OruSoundMgr::RepropagateSounds() {
    for (const std::unique_ptr<OruSoundObject>& sound : m2DSounds) {
        if (sound->IsAutoStopArmed()) {
            sound->Register();
        }
    }
    for (const SoundList* list : {&m3DSounds, &mAmbientSounds}) {
        for (const std::unique_ptr<OruSoundObject>& sound : *list) {
            if (sound->IsActive()) {
                sound->Register();
            }
        }
    }
}

void OruSoundMgr::ResetSampleCount() {
    KvSoundMgrPC::Instance().SetSampleCount(static_cast<int32_t>(gIOruDataMgr->GetSoundVolumeCount()));
}

// With the start flag each call restarts the stopwatch, so a second call in the same frame would
// return close to zero and steal time from the next step.
float OruSoundMgr::FrameTime() {
    if (mStartFlag) {
        const uint32_t now = PlatGetMilliseconds();
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFFB to
        // 5 gives 10, or 0.01 seconds.
        const float elapsed = static_cast<float>(now - mStopwatchMs) * 0.001f;
        mStopwatchMs = now;
        return elapsed;
    }
    return gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
}

void OruSoundMgr::Update() {
    Step(FrameTime());
}

void OruSoundMgr::Step(float elapsed) {
    // The player's soldier is looked up anew for the shot messages of each frame, so the cached
    // answer is marked stale here.
    mShotListener.mFresh = false;
    // Finished one-shots go before the update loop, which makes pointers from the PlaySound
    // methods invalid from here on. The script channel pointer is cleared if its object is among
    // them.
    std::erase_if(m2DSounds, [this](const std::unique_ptr<OruSoundObject>& sound) {
        if (!sound->IsFinished()) {
            return false;
        }
        if (sound.get() == mScriptChannel) {
            mScriptChannel = nullptr;
        }
        return true;
    });
    // A sound's update may start, stop and release sounds but never adds to the list it walks.
    for (size_t i = 0; i < m2DSounds.size(); ++i) {
        m2DSounds[i]->SetRegistered(false);
        m2DSounds[i]->Update(elapsed);
    }
    mTracks.Update(elapsed);
    // One-shots and music tracks have been updated by this point, even without a device, while
    // paused or after a mission. Weather, placed sounds, ambient sounds and the final commit need
    // a running mission state and a device.
    if (!mDeviceActive || mMissionOver || IsPaused()) {
        return;
    }
    if (KvIsInMission()) {
        // A random ambience may release and make sounds of the placed list, never of its own.
        for (const std::unique_ptr<RandomAmbience>& ambience : mRandomAmbiences) {
            ambience->Update(elapsed);
        }
        float strength = 0.0f;
        if (mWindZones) {
            mWindZones->Update(elapsed);
            strength = mWindZones->GetVolume();
        }
        // The stronger of wind and rain wins, with each rain level worth a quarter: level 2 gives
        // 0.5 and beats a wind zone at 0.3. Without wind zones the rain alone decides.
        strength = std::max(strength, 0.25f * static_cast<float>(mRain.GetLevel()));
        mWeatherStrength = strength;
        gIOruEffectsMgr->SetWindOverrideStrength(strength);
    }
    // The mark is the object's own (no kind of sound overrides it): called directly, it costs
    // nothing, which matters with hundreds of idle sounds a frame.
    for (const std::unique_ptr<OruSoundObject>& sound : m3DSounds) {
        sound->OruSoundObject::SetRegistered(false);
        sound->Update(elapsed);
    }
    // While the world is suspended only the ambient list stands still; the 3D list above is
    // updated regardless.
    if (!mWorldSuspended) {
        for (const std::unique_ptr<OruSoundObject>& sound : mAmbientSounds) {
            sound->OruSoundObject::SetRegistered(false);
            sound->Update(elapsed);
        }
    }
    // One commit closes the step, after the sounds have made their changes. It has to stay behind
    // the updates, or their deferred settings would wait for the next frame.
    KvSoundMgrPC::Instance().CommitDeferredSettings();
}

// Brings the manager back to the state before a mission. Sounds in the 3D list, apart from the
// script channel, survive because their holders still have pointers to them; the one-shots go only
// on request.
void OruSoundMgr::ResetMission(bool dropVoiceSounds) {
    StopMusic(true);
    mTracks.ClearDeathMusic();
    mListenerPosition = kUnplacedListener;
    ReleaseSound(mScriptChannel);
    mScriptChannel = nullptr;
    // No environment has this number, so the SetEnvironment call further down sees a change and
    // passes the plain environment on to the device.
    mEnvironment = -1;
    if (dropVoiceSounds) {
        DeleteAll(m2DSounds);
    }
    DropMissionSounds();
    mLowAmbienceStarted = false;
    mWorldSuspended = false;
    SetEnvironment(kPlainEnvironment);
    if (mStartFlag) {
        // Restarts the stopwatch, so the time spent before the reset is not counted as one huge
        // frame.
        mStopwatchMs = PlatGetMilliseconds();
    }
    mInForest = false;
    mSoundZones = OruSoundZones();
    // Cleared again here after HandleMissionOver set it. Until then Step skips the world's sounds,
    // Pause does nothing and ReleaseDevice keeps the device open.
    mMissionOver = false;
}

// Leaves mLowAmbienceStarted to its callers. Each of them clears it, and without that
// StartLowAmbience would refuse to build the next mission's background.
void OruSoundMgr::DropMissionSounds() {
    mRandomAmbiences.clear();
    mWindZones.reset();
    mRain.Reset();
    // Before the placed sounds go: each line gives its own sounds back.
    mLineSounds.clear();
    DeleteAll(mAmbientSounds);
}

void OruSoundMgr::Shutdown() {
    DropMissionSounds();
    DeleteAll(m2DSounds);
    // Holders elsewhere are not told that their 3D sounds are gone. Giving one back later finds no
    // match in ReleaseSound and ends in a log line.
    DeleteAll(m3DSounds);
    mLowAmbienceStarted = false;
    mWorldSuspended = false;
    mScriptChannel = nullptr;
    mTracks.DropAll();
    mPreviewSound.reset();
    // Comes last, once the sound objects and tracks that use the device's effects and music have
    // been dropped.
    KvSoundMgrPC::Instance().ReleaseAll(true);
}

void OruSoundMgr::Terminate() {
    Shutdown();
    KvAudioMgr::Terminate();
}

void OruSoundMgr::Pause() {
    if (mMissionOver || IsPaused()) {
        return;
    }
    KvAudioMgr::Pause();
    mTracks.DropAll();
    // These two lists are silenced but kept, so that Resume can restart their loops. The one-shots
    // below are deleted outright, which invalidates pointers to them.
    for (const SoundList* list : {&mAmbientSounds, &m3DSounds}) {
        for (const std::unique_ptr<OruSoundObject>& sound : *list) {
            sound->Stop(false);
        }
    }
    DeleteAll(m2DSounds);
    if (mWindZones) {
        mWindZones->Mute(true, mListenerPosition, mListenerSurroundings, MissionZones());
    }
}

void OruSoundMgr::Resume() {
    if (!IsPaused()) {
        return;
    }
    KvAudioMgr::Resume();
    // After a finished mission the paused state is lifted, yet nothing is started again.
    if (mMissionOver) {
        return;
    }
    mTracks.Resume();
    for (const SoundList* list : {&mAmbientSounds, &m3DSounds}) {
        for (const std::unique_ptr<OruSoundObject>& sound : *list) {
            // A loop count of -1 means endless. Only such sounds can be picked up again from their
            // start; a one-shot cut off by the pause would otherwise play a second time.
            if (sound->GetLoops() == -1) {
                sound->Play(0, -1, 0.0f);
            }
        }
    }
    if (mWindZones) {
        mWindZones->Mute(false, mListenerPosition, mListenerSurroundings, MissionZones());
    }
}

void OruSoundMgr::SuspendWorld(bool on) {
    if (on == mWorldSuspended) {
        return;
    }
    // Set before SetEnvironment on purpose: while the flag is true, that method passes the
    // environment on even when the number has not changed.
    mWorldSuspended = on;
    SetEnvironment(kPlainEnvironment);
    if (on) {
        // Parks the device's listener at the origin, looking along x with z up. HandleCameraView
        // leaves it there while the world is suspended, though it still tracks mListenerPosition
        // for the return.
        KvSoundMgrPC::Instance().SetListener(KvVector3(0.0f, 0.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f),
                                             KvVector3(0.0f, 0.0f, 1.0f));
        for (const std::unique_ptr<OruSoundObject>& sound : mAmbientSounds) {
            sound->Stop(false);
        }
        return;
    }
    for (const std::unique_ptr<OruSoundObject>& sound : mAmbientSounds) {
        if (sound->GetLoops() == -1) {
            sound->Play(0, -1, 0.0f);
        }
    }
    // Chooses by position, so this works outside a mission as well and leaves mInForest as it was.
    ChooseEnvironment(true);
}

const KvSoundEnvironment* OruSoundMgr::GetEnvironmentRecord(int32_t index) const {
    (void)index;
    return nullptr;
}

// With master sound off or no device, the number is not even stored. The same environment asked
// for later therefore still counts as a change and reaches the device.
void OruSoundMgr::SetEnvironment(int32_t environment) {
    if (IsCategoryEnabled(kCategoryMaster) && (environment != mEnvironment || mWorldSuspended)) {
        mEnvironment = environment;
        KvSoundMgrPC::Instance().SetEnvironment(environment, mStartFlag ? 1 : 0);
    }
}

// Stops at the first registration that fails and returns its code; handlers registered before it
// stay registered. Zero means that the whole table went in.
int32_t OruSoundMgr::RegisterHandlers() {
    struct Binding {
        uint16_t mId;
        void (OruSoundMgr::*mHandler)(KvGameMessage*);
    };
    static constexpr Binding kBindings[] = {
        {kMsgID_CameraView, &OruSoundMgr::HandleCameraView},
        {kMsgID_ObservedObject, &OruSoundMgr::HandleObservedObject},
        {kMsgID_GameStateChanged, &OruSoundMgr::HandleGameStateChanged},
        {kMsgID_VoiceEvent, &OruSoundMgr::HandleVoiceEvent},
        {kMsgID_PlaySound, &OruSoundMgr::HandlePlaySound},
        {kMsgID_MissionResult, &OruSoundMgr::HandleMissionOver},
        {kMsgID_SurfaceHit, &OruSoundMgr::HandleShotSurfaceHit},
        {kMsgID_ControllerHit, &OruSoundMgr::HandleShotPassing},
        {kMsgID_ShotMiss, &OruSoundMgr::HandleShotPassing},
    };
    for (const Binding& binding : kBindings) {
        if (int32_t code = RegisterHandler<OruSoundMgr>(binding.mId, this, binding.mHandler, 0)) {
            return code;
        }
    }
    return 0;
}

void OruSoundMgr::HandleCameraView(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvFloat3, kClassId_KvFloat3}, "OruSoundMgr::HandleCameraView")) {
        return;
    }
    const float* at = message->GetParam(0)->GetFloat3();
    const float* view = message->GetParam(1)->GetFloat3();
    // A NaN would fail the distance comparison below and be stored as the listener position, so a
    // broken view is dropped before anything uses it.
    if (!SoundFinite(at, 3) || !SoundFinite(view, 3)) {
        KvLog("OruSoundMgr::HandleCameraView: message 105 places the listener nowhere, dropped");
        return;
    }
    if (!mDeviceActive || IsPaused()) {
        return;
    }
    const KvVector3 position(at[0], at[1], at[2]);
    const KvVector3 front(view[0], view[1], view[2]);
    // The view direction turned a quarter to the left in the horizontal plane; its cross product
    // with the view gives the listener's up. Looking along (1, 0, 0), side is (0, 1, 0) and top is
    // (0, 0, 1).
    const KvVector3 side(-front.y, front.x, 0.0f);
    const KvVector3 top = KvVector3::Cross(front, side);
    if (!mWorldSuspended) {
        KvSoundMgrPC::Instance().SetListener(position, front, top);
    }
    // Measured from the last follow-up and not from the last frame, so small steps add up: moving
    // 0.2 a frame in a straight line triggers it on the third frame, at 0.6. This keeps the costly
    // work below out of most frames.
    if (FastSqrt((position - mListenerPosition).LengthSquared()) < kListenerFollowUpDistance) {
        return;
    }
    mListenerPosition = position;
    ++mListenerFollowUps;
    // Has to run before ChooseEnvironment, because it builds the sound zones that the choice looks
    // through.
    if (!mLowAmbienceStarted) {
        StartLowAmbience();
    }
    ChooseEnvironment();
    // Refreshes the surroundings first, since the wind zones and the rain below both read them.
    gIOruSimulationMgr->GetListenerEnvironment(mListenerSurroundings);
    if (mWindZones) {
        mWindZones->Select(position, mListenerSurroundings, MissionZones());
    }
    mRain.Update(position, mListenerSurroundings);
    for (const std::unique_ptr<LineSoundGroup>& line : mLineSounds) {
        line->Update(position);
    }
    RepropagateSounds();
}

void OruSoundMgr::HandleObservedObject(KvGameMessage* message) {
    (void)message;
    // Forces a full follow-up on the next camera view, even if the newly observed object stands
    // less than half a unit from the old one.
    mListenerPosition = kUnplacedListener;
}

void OruSoundMgr::HandleMissionOver(KvGameMessage* message) {
    (void)message;
    if (!mDeviceActive) {
        return;
    }
    StopMusic(true);
    DeleteAll(m2DSounds);
    // 3D sounds are stopped but not deleted, because the objects that asked for them still hold
    // the pointers.
    for (const std::unique_ptr<OruSoundObject>& sound : m3DSounds) {
        sound->Stop(false);
    }
    mMissionOver = true;
    DropMissionSounds();
    mLowAmbienceStarted = false;
}

void OruSoundMgr::HandlePlaySound(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvFloat3, kClassId_KvBool, kClassId_KvBool, kClassId_KvFloat, kClassId_KvStr,
                      kClassId_KvFloat, kClassId_KvBool},
                     "OruSoundMgr::HandlePlaySound")) {
        return;
    }
    const float* at = message->GetParam(0)->GetFloat3();
    const bool positional = message->GetParam(1)->GetBool();
    const bool loop = message->GetParam(2)->GetBool();
    const float loopTime = message->GetParam(3)->GetFloat();
    const char* name = message->GetParam(4)->GetStr();
    const float volume = message->GetParam(5)->GetFloat();
    const bool dedicated = message->GetParam(6)->GetBool();
    // Checked before the device test, so a malformed message is logged even where no sound can
    // play.
    if (!name || !*name || !SoundFinite(at, 3) || !std::isfinite(volume) || !std::isfinite(loopTime)) {
        KvLog("OruSoundMgr::HandlePlaySound: message 398 names no sound or no place for it, dropped");
        return;
    }
    if (!mDeviceActive) {
        return;
    }
    const KvVector3 position(at[0], at[1], at[2]);
    // Dedicated messages share one channel: it is created on first use, kept in the 3D list and
    // reloaded each time, so a new sound takes the place of the previous one. The loop flag and
    // loop time are not used on this path.
    if (dedicated) {
        if (!mScriptChannel) {
            mScriptChannel = AddSound(m3DSounds, true, positional);
            if (!mScriptChannel) {
                return;
            }
        }
        mScriptChannel->Load(name, 0.0f);
        mScriptChannel->SetScale(volume, true);
        // A placed channel that was never placed would stay silent.
        if (mScriptChannel->IsEffect3D()) {
            mScriptChannel->SetPosition(position, kSoundRoomNotLookedUp);
        }
        mScriptChannel->Play(0, 0, 0.0f);
        return;
    }
    OruSoundObject* sound = AddSound(m2DSounds, false, positional);
    if (!sound) {
        return;
    }
    KvString file(name);
    // Names may come without an extension: "door" becomes "door.wav", while a name that already
    // contains ".wav" is kept.
    if (!std::strstr(name, ".wav")) {
        file = file + ".wav";
    }
    sound->Load(file.Chars(), 0.0f);
    sound->SetScale(volume, true);
    if (positional) {
        sound->SetPosition(position, kSoundRoomNotLookedUp);
    }
    if (loop) {
        // The loop itself is endless, so the time limit is armed before it starts. It is also what
        // makes RepropagateSounds include this sound.
        sound->SetAutoStop(loopTime);
        sound->Play(0, -1, 0.0f);
    } else {
        sound->Play(0, 0, 0.0f);
    }
}

void OruSoundMgr::KeepEffectSound(const EffectSound& sound) {
    // Keeps the newest 32 records: with the list full, the oldest goes first, so the 33rd record
    // pushes out the 1st.
    if (mEffectSounds.size() >= kEffectSoundsKept) {
        mEffectSounds.erase(mEffectSounds.begin());
    }
    mEffectSounds.push_back(sound);
}

void OruSoundMgr::PlaySoundId(int32_t soundId, const KvVector3& point, uint16_t roomId) {
    EffectSound sound;
    sound.mKind = EffectSound::kSoundId;
    sound.mNumber = soundId;
    sound.mPoint = point;
    sound.mRoomId = roomId;
    KeepEffectSound(sound);
}

void OruSoundMgr::PlayOneShot(const char* fileName, const KvVector3& point, uint16_t roomId, float volume,
                              int32_t value) {
    EffectSound sound;
    sound.mKind = EffectSound::kOneShot;
    sound.mNumber = value;
    // A null name is stored as an empty one, so the record always holds a string.
    sound.mFileName = KvString(fileName ? fileName : "");
    sound.mPoint = point;
    sound.mRoomId = roomId;
    sound.mValues[0] = volume;
    KeepEffectSound(sound);
}

void OruSoundMgr::SetRainAmbience(bool on) {
    // Switching off also silences the rain by setting its level to 0. Switching on only records
    // the request; the level comes from SetRainLevel.
    if (!on) {
        mRain.SetLevel(0);
    }
    EffectSound sound;
    sound.mKind = EffectSound::kRainAmbience;
    sound.mNumber = on ? 1 : 0;
    KeepEffectSound(sound);
}

void OruSoundMgr::SetRainLevel(int32_t level) {
    mRain.SetLevel(level);
    EffectSound sound;
    sound.mKind = EffectSound::kRainLevel;
    sound.mNumber = level;
    KeepEffectSound(sound);
}

const SetupFile* OruSoundMgr::GetMissionSetup() const {
    if (mEnvironmentData) {
        return mEnvironmentData;
    }
    const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission ? mission->mSetup.get() : nullptr;
}

const KvArray<SetupFileZoneEntry>* OruSoundMgr::MissionZones() const {
    const SetupFile* setup = GetMissionSetup();
    return setup ? &setup->mZones : nullptr;
}

// Runs once per mission. Without setup data it returns before setting mLowAmbienceStarted, so the
// next follow-up tries again.
void OruSoundMgr::StartLowAmbience() {
    if (!mDeviceActive || mLowAmbienceStarted) {
        return;
    }
    SetEnvironment(kPlainEnvironment);
    const SetupFile* setup = GetMissionSetup();
    if (!setup) {
        return;
    }
    // Must exist before Build, which is handed the set to fill; Finish then tells whether the
    // effects manager should override its wind.
    mWindZones = std::make_unique<WindZoneSet>(*this);
    mSoundZones.Build(setup->mZones, *gIOruSimulationMgr, *mWindZones);
    gIOruEffectsMgr->SetWindOverride(mWindZones->Finish() ? 1 : 0);
    OruSoundObject* low = AddAmbientSound(std::make_unique<OruSoundObject>(*this, false, false));
    if (low) {
        low->Load("Low_Amb1.wav", 0.0f);
        low->SetScale(0.4f, true);
        low->Play(0, -1, 0.0f);
    }
    for (const SetupFileSoundEntry& record : setup->mSounds) {
        AddMissionSound(&record);
    }
    mRain.SetSurroundings(mListenerSurroundings);
    mLowAmbienceStarted = true;
}

// Sorts one record into the kind of sound it becomes, and the first match decides. The file name
// is tested before the type, so a thunder record becomes a random ambience whatever its mType
// says.
void OruSoundMgr::AddMissionSound(const SetupFileSoundEntry* record) {
    if (!record || mWorldSuspended || record->mPoints.empty()) {
        return;
    }
    const char* name = record->mFile.Chars() ? record->mFile.Chars() : "";
    // One bad point rejects the whole record, because the line and emitter kinds below use more
    // than the first point.
    for (const SetupFilePoint& point : record->mPoints) {
        if (!std::isfinite(point.mPos.x) || !std::isfinite(point.mPos.y) || !std::isfinite(point.mPos.z)) {
            KvLog("SOUND: ", name, " has a point that is not a number; nothing plays");
            return;
        }
    }
    // The sound tables know a file by its bare name, wherever the mission says it lies.
    const KvString file = record->mFile.GetFileName();
    const char* bare = file.Chars() ? file.Chars() : "";
    if (std::strstr(name, "rain_tag_")) {
        if (!mStartFlag) {
            mRain.AddPointByName(record->mPoints.front().mPos, name);
        }
        return;
    }
    if (std::strstr(name, "thunder")) {
        mRandomAmbiences.push_back(
            std::make_unique<ThunderAmbience>(*this, mRandom, *gIOruSimulationMgr, *record, bare));
        return;
    }
    if (std::strstr(name, "ambient_fx_")) {
        mRandomAmbiences.push_back(
            std::make_unique<AmbientEffectAmbience>(*this, mRandom, *gIOruSimulationMgr, *record, bare));
        return;
    }
    if (record->mType == 1) {
        // A line needs two ends; with a single point the record produces no sound.
        if (record->mPoints.size() >= 2) {
            mLineSounds.push_back(std::make_unique<LineSoundGroup>(*this, *record, bare));
        }
        return;
    }
    // Several points on a type 0 record also make it an emitter. What falls through to the end
    // plays from its first point only.
    if (record->mType == 2 || (record->mType == 0 && record->mPoints.size() >= 2)) {
        AddAmbientSound(std::make_unique<OruSoundEmitter>(*this, *record, bare));
        return;
    }
    OruSoundObject* sound =
        AddAmbientSound(std::make_unique<OruSoundObject>(*this, true, record->mIs3D != 0));
    if (!sound) {
        return;
    }
    const SetupFilePoint& first = record->mPoints.front();
    sound->SetPosition(first.mPos, OruSoundRoomAt(first.mPos));
    sound->Load(bare, 0.0f);
    if (record->mDisableProp) {
        sound->SetNoiseFlag();
    }
    sound->SetScale(record->mVolume, true);
    // A proper range, such as 5 to 10, plays the sound at intervals on a timer. Equal or reversed
    // periods, such as 0 and 0, make it loop without end.
    if (record->mMinPeriod < record->mMaxPeriod) {
        sound->SetTimer(record->mMinPeriod, record->mMaxPeriod);
    } else {
        sound->Play(0, -1, 0.0f);
    }
}

// Compares each axis on its own and returns the first match in the order the sounds were added, so
// of two sounds at the same spot only the earlier one is found.
OruSoundMgr::SoundList::iterator OruSoundMgr::FindMissionSound(const KvVector3& at) {
    return std::find_if(mAmbientSounds.begin(), mAmbientSounds.end(),
                        [&at](const std::unique_ptr<OruSoundObject>& sound) {
                            const KvVector3& p = sound->GetParams().mSourcePosition;
                            return std::fabs(p.x - at.x) <= 1e-6f && std::fabs(p.y - at.y) <= 1e-6f &&
                                   std::fabs(p.z - at.z) <= 1e-6f;
                        });
}

// Only the record's first point is compared, and only the ambient list is searched; thunder, rain
// points and line groups are not reached from here.
void OruSoundMgr::RemoveMissionSound(const SetupFileSoundEntry* record) {
    if (!record || record->mPoints.empty()) {
        return;
    }
    const auto found = FindMissionSound(record->mPoints.front().mPos);
    if (found != mAmbientSounds.end()) {
        mAmbientSounds.erase(found);
    }
}

void OruSoundMgr::MoveMissionSound(const KvVector3& from, const KvVector3& to) {
    // The room is marked as not looked up after the move, because the new place may lie in a
    // different room than the old one.
    const auto found = FindMissionSound(from);
    if (found != mAmbientSounds.end()) {
        (*found)->SetPosition(to, kSoundRoomNotLookedUp);
    }
}

int32_t OruSoundMgr::LookupZoneEnvironment(uint16_t room, const KvVector3& point) const {
    const KvArray<SetupFileZoneEntry>* zones = MissionZones();
    return zones ? mSoundZones.Lookup(room, point, *zones) : kNoZoneEnvironment;
}

void OruSoundMgr::ChooseEnvironment(bool byPosition) {
    byPosition = byPosition || mStartFlag;
    if (!byPosition && !KvIsInMission()) {
        return;
    }
    // Two numbers describe the room: this id is for the zone lookup, while the room number below
    // matches the entries of the mission's room table. A negative id means no room, which gets the
    // plain environment.
    const int16_t room = gIOruSimulationMgr->GetRoomIdAt(mListenerPosition);
    if (room < 0) {
        SetEnvironment(kPlainEnvironment);
        return;
    }
    const SetupFile* setup = GetMissionSetup();
    if (!setup) {
        return;
    }
    const int32_t number = gIOruSimulationMgr->GetRoomNumberAt(mListenerPosition);
    int32_t environment = kPlainEnvironment;
    for (const SetupFileRoomEntry& entry : setup->mRooms) {
        if (entry.mRoom == number) {
            environment = entry.mEnvTag;
            break;
        }
    }
    // A zone beats the room's own entry: with 12 from the room and 5 from the zone the result is
    // 5, and without a zone it stays 12.
    const int32_t zone = LookupZoneEnvironment(static_cast<uint16_t>(room), mListenerPosition);
    if (zone != kNoZoneEnvironment) {
        environment = zone;
    }
    // Only the player's own moves decide the forest; a world brought back keeps what it had.
    if (!byPosition) {
        mInForest = zone == kForestEnvironment;
    }
    // Checked after both sources, so a bad number from either the room table or a zone is caught:
    // 60 is logged and replaced by the plain environment, 19.
    if (environment < 0 || environment >= kSoundEnvironmentCount) {
        KvLog("SOUND: room ", number, " names environment ", environment, ", outside 0 to 47; plain instead");
        environment = kPlainEnvironment;
    }
    SetEnvironment(environment);
}
