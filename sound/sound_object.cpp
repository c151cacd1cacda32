/*
 * Carries one sound through loading, placing, playing, fading and stopping, and passes the
 * resulting volume, position and loop count to a device effect. Load fills mParams from the data
 * manager's entry, the position calls place the sound, Play hands mParams to the effect, and
 * Update advances delays, timers, auto-stop and fades. Volume is the product of category volume,
 * entry volume, mScale and, for 3D effects, the clamped gains, with distance added in software
 * mode. Register asks the simulation for occlusion, and since that can call back into the object,
 * mBusy keeps Play from being entered twice. A 3D effect has to be loaded and placed before Play
 * can start it.
 */
#include "sound/sound_object.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "platform/time/time.h"
#include "sound/device/snd_effect.h"
#include "sound/sound_mgr.h"

namespace {

// A value that is no number counts as silence.
float SoundClamp01(float value) {
    // The comparison must be written this way round: NaN fails it and yields 0, whereas
    // std::min(value, 1.0f) alone would pass NaN on.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

} // namespace

// The effect may be null, which is why the methods test mEffect before using it. m3DEffect decides
// about placing and attenuation, while SetAutoStop asks m3DObject. The far-off source position is
// a mere filler: mPositionSet tells whether the sound was placed.
OruSoundObject::OruSoundObject(OruSoundMgr& manager, bool object3D, bool effect3D)
    : mManager(manager), mEffect(manager.CreateDeviceEffect(effect3D)), m3DObject(object3D),
      m3DEffect(effect3D), mStartMs(PlatGetMilliseconds()) {
    mParams.mSourcePosition = KvVector3(-1000.0f, -1000.0f, -1000.0f);
}

OruSoundObject::~OruSoundObject() = default;

int32_t OruSoundObject::Category() const {
    return mVoiceLine ? IOruSoundMgr::kCategoryVoice : IOruSoundMgr::kCategoryEffects;
}

// Asks for the effects category even for a voice line, so switching effects off silences voices
// too; Register additionally asks for the voice category.
bool OruSoundObject::EffectsEnabled() const {
    return mManager.IsCategoryEnabled(IOruSoundMgr::kCategoryEffects);
}

bool OruSoundObject::EffectPlaying() const {
    return mEffect && mEffect->IsPlaying();
}

void OruSoundObject::Load(const char* fileName, float value) {
    (void)value;
    if (!fileName || !*fileName || !mEffect) {
        return;
    }
    // Asking again for the held name, compared without regard to upper and lower case, returns
    // early, so a playing effect is not unloaded under itself.
    if (mEffect->IsLoaded()) {
        if (const char* held = mEffect->GetName(); held && strcasecmp(held, fileName) == 0) {
            return;
        }
        mEffect->Unload();
    }
    const SoundVolEntry& entry = gIOruDataMgr->GetSoundVolume(KvString(fileName));
    // No rolloff is the data manager's answer for a name it does not know.
    if (entry.mRolloff == 0.0f) {
        KvLog("SOUND: Cannot Find: ", fileName);
        return;
    }
    mEntry = entry;
    mEffect->Load(static_cast<int32_t>(entry.mRunningNumber), fileName, false);
    // A new file counts as not yet played, which keeps the last test in IsFinished from reporting
    // it done before its first Play.
    mPlayed = false;
    // Taken from the first entry that loads. A later file replaces the effect's data and the name
    // but keeps these distances, the volume and the velocity.
    if (!mInitialised) {
        mParams.mMaxDistance = entry.mRolloff;
        mParams.mReferenceDistance = entry.mMinDistance;
        mParams.mDeviceMaxDistance = entry.mMaxDistance;
        mParams.mVolume = entry.mVolume;
        mParams.mVelocity = KvVector3();
        mInitialised = true;
    }
    mName = KvString(fileName);
}

void OruSoundObject::SetPosition(const KvVector3& position, uint16_t roomId) {
    // A first placement before playing is just stored: Play passes mParams on as a whole, so
    // nothing has to be sent yet. The same goes for effects that are not 3D.
    if (!m3DEffect || !(mPositionSet || (mInitialised && mPlayed))) {
        mParams.mSourcePosition = position;
        mParams.mSourceRoomId = roomId;
        mLastSent = position;
        mPositionSet = true;
        return;
    }
    // Measured from mLastSent, which stays put until a step reaches the threshold, so slow
    // movement adds up: with a threshold of 1, offsets of 0.4 and 0.8 do not count as moved, 1.2
    // does. Testing changed first keeps a sound standing still from counting as moved when the
    // threshold is 0.
    const KvVector3 step = position - mLastSent;
    const bool changed = std::fabs(step.x) > 1e-6f || std::fabs(step.y) > 1e-6f || std::fabs(step.z) > 1e-6f;
    const bool moved = changed && FastSqrt(step.LengthSquared()) >= mMoveThreshold;
    mParams.mSourcePosition = position;
    mParams.mSourceRoomId = roomId;
    // A sound played before it was ever placed counts as placed from here on.
    mPositionSet = true;
    if (!mInitialised || !mEffect || !EffectsEnabled()) {
        return;
    }
    // A playing effect follows even the smallest change; one that has played but is silent now is
    // updated for larger moves alone.
    if ((changed && mEffect->IsPlaying()) || (moved && mPlayed)) {
        mEffect->SetPosition(position);
    }
    if (moved) {
        mLastSent = position;
        Register();
    }
}

void OruSoundObject::SetVelocity(const KvVector3& velocity) {
    if (!m3DEffect) {
        return;
    }
    // Kept even when nothing is sent, as the next Play passes it on with mParams.
    mParams.mVelocity = velocity;
    if (mEffect && EffectsEnabled() && (mPlayed || mEffect->IsPlaying())) {
        mEffect->SetVelocity(velocity);
    }
}

// mScale is the current level, mBaseScale the one fades work towards and return to. With a base of
// 1, SetScale(0.5, false) lasts until a fade ends or is cut short, which brings back 1. A 3D
// effect picks up the new scale at its next volume update.
void OruSoundObject::SetScale(float scale, bool alsoBase) {
    mScale = SoundClamp01(scale);
    if (alsoBase) {
        mBaseScale = mScale;
    }
    if (!m3DEffect) {
        ApplyVolume();
    }
}

void OruSoundObject::SetFrequency(int32_t hertz, bool force) {
    if (mEffect && EffectsEnabled()) {
        // Negative values become 0 before the cast; -1 would otherwise turn into 4294967295.
        mEffect->SetFrequency(static_cast<uint32_t>(std::max(hertz, 0)), force);
    }
}

// A loop count of -1 means without end: IsFinished does not report such a sound done, and
// RestartLoop revives it after silence.
void OruSoundObject::Play(int32_t a, int32_t loops, float delay) {
    (void)a;
    mLoops = loops;
    mStopped = false;
    if (!mEffect || !mManager.IsCategoryAudible(Category())) {
        // Counts as played although nothing sounds, so that a one-shot can be reported finished
        // instead of being held on to.
        mPlayed = true;
        return;
    }
    if (!mInitialised) {
        mPlayed = true;
        KvLog("SOUND: Uninitialized: ", GetName());
        return;
    }
    // Nothing starts here. Update counts mCountdown down and calls Play again without a delay: 0.5
    // s with frames of 0.3 s leaves 0.2, then -0.1, and the second frame starts it.
    if (delay > 0.0f) {
        mDelayPending = true;
        mCountdown = delay;
        return;
    }
    mDelayPending = false;
    mFadingOut = false;
    if (mBusy) {
        return;
    }
    // From here until the flag is cleared, callbacks into SetGains or SetSuspended store their
    // values but neither apply the volume nor restart the loop.
    mBusy = true;
    if ((m3DEffect && !mPositionSet) || (mRegistered && IsSilenced())) {
        mBusy = false;
        return;
    }
    // Registered before the volume is computed, so gains set by a callback are already part of it.
    Register();
    ApplyVolume();
    if (mVoiceLine && m3DEffect && mSpeaker >= 0) {
        gIOruSimulationMgr->ReportVoiceLine(mEffect->GetName(), mSpeaker);
    }
    // Asked again because the two calls above may have changed the answer. The parameters go in
    // before the start, so the effect begins at its right place and volume.
    if (!IsSilenced()) {
        mEffect->SetParams(mParams);
        mEffect->Play(loops);
        mPlayed = true;
        mStartMs = PlatGetMilliseconds();
    }
    mBusy = false;
}

void OruSoundObject::Stop(bool resetLoops) {
    if (EffectPlaying()) {
        mEffect->Stop();
    }
    // Blocks RestartLoop until the next Play, so a loop stopped on purpose does not return when it
    // becomes audible or is resumed.
    mStopped = true;
    // A fade cut short leaves the sound at its own scale for the next play.
    if (mFadingIn || mFadingOut) {
        mScale = mBaseScale;
    }
    mFadingIn = false;
    mFadingOut = false;
    if (resetLoops) {
        mLoops = 0;
    }
}

bool OruSoundObject::IsFinished() const {
    // Tested before silence: an endless loop that is out of earshot must survive to be restarted,
    // whereas a silenced one-shot counts as finished.
    if (mLoops == -1 || mAutoStopArmed) {
        return false;
    }
    if (IsSilenced()) {
        return true;
    }
    return mPlayed && !EffectPlaying() && !mDelayPending;
}

bool OruSoundObject::IsPlaying() const {
    return !mStopped && EffectPlaying();
}

bool OruSoundObject::IsActive() const {
    if (!m3DEffect || mStopped) {
        return false;
    }
    // Silenced still counts as active, unlike in IsPlaying, which wants the effect to be sounding.
    return IsSilenced() || EffectPlaying();
}

void OruSoundObject::ReleaseEffect() {
    mPlayed = false;
    if (mEffect) {
        mEffect->Unload();
        mEffect.reset();
    }
}

float OruSoundObject::Attenuate(float volume) const {
    if (!mManager.IsSoftware()) {
        return volume;
    }
    // The mixer places nothing: the sound falls off with distance here, halving every
    // 3.33 minimum distances past the first.
    const KvVector3 listener = mManager.GetListenerPosition();
    const float distance = FastSqrt((mParams.mSourcePosition - listener).LengthSquared());
    // A missing minimum distance becomes 1, which avoids a division by zero.
    const float minimum = mParams.mReferenceDistance > 0.0f ? mParams.mReferenceDistance : 1.0f;
    // Counts minimum distances beyond the first; up to there the volume is unchanged. With a
    // minimum of 2 and a distance of 22, r is 10, the exponent about -0.903 and the factor 0.125,
    // so 0.8 becomes 0.1.
    const float r = distance / minimum - 1.0f;
    if (r <= 0.0f) {
        return volume;
    }
    return SoundClamp01(volume * std::pow(10.0f, -300.0f * r * std::log10(2.0f) / 1000.0f));
}

// A playing effect goes through ApplyVolume. For a silent one this only refreshes the level and
// mInaudible, without stopping or restarting anything.
void OruSoundObject::UpdateVolume() {
    if (EffectPlaying()) {
        ApplyVolume();
        return;
    }
    if (!mEffect) {
        return;
    }
    const float gains = SoundClamp01(mParams.mGain + mParams.mSecondOutput);
    const float volume = mManager.GetCategoryVolume(Category()) * mParams.mVolume;
    if (!m3DEffect) {
        mParams.mOutputVolume = SoundClamp01(mScale * volume);
        mEffect->SetVolume(mParams.mOutputVolume);
        return;
    }
    const float heard = volume * mScale * gains;
    if (heard < kAudibleVolume) {
        mInaudible = true;
        return;
    }
    mInaudible = false;
    mParams.mOutputVolume = Attenuate(heard);
    mEffect->SetVolume(mParams.mOutputVolume);
}

void OruSoundObject::ApplyVolume() {
    const bool playing = EffectPlaying();
    // A fixed scale bypasses category, entry volume, gains and distance.
    if (mFixedScale) {
        mParams.mOutputVolume = mScale;
        if (playing) {
            mEffect->SetVolume(mScale);
        }
        return;
    }
    const float gains = SoundClamp01(mParams.mGain + mParams.mSecondOutput);
    // The entry's own volume applies whether or not the sound plays yet.
    const float volume = mManager.GetCategoryVolume(Category()) * mParams.mVolume;
    if (!m3DEffect) {
        mParams.mOutputVolume = SoundClamp01(mScale * volume);
        if (playing) {
            mEffect->SetVolume(mParams.mOutputVolume);
        }
        return;
    }
    mParams.mOutputVolume = Attenuate(SoundClamp01(volume * mScale * gains));
    if (mEffect) {
        mEffect->SetVolume(mParams.mOutputVolume);
    }
    // Acts on the change between audible and inaudible alone, not on each update below the limit.
    const bool inaudible = mParams.mOutputVolume < kAudibleVolume;
    if (inaudible == mInaudible) {
        return;
    }
    // Stored before RestartLoop, whose Play comes back through this method and must find no
    // further change.
    mInaudible = inaudible;
    if (mBusy) {
        return;
    }
    if (inaudible) {
        if (playing && !mSuspended) {
            // Stops the device effect, not the object: mStopped stays false, so RestartLoop can
            // bring an endless loop back.
            mEffect->Stop();
        }
        mParams.mOutputVolume = 0.0f;
    } else {
        RestartLoop();
    }
}

void OruSoundObject::RestartLoop() {
    // Sounds on a timer are left to Update, which starts them at their next interval.
    if (mLoops == -1 && !mTimer && !mStopped) {
        Play(1, -1, 0.0f);
    }
}

void OruSoundObject::Register() {
    if (!mEffect || !EffectsEnabled() || !m3DEffect || !mInitialised || !mPositionSet || mRegistered) {
        return;
    }
    if (mVoiceLine && !mManager.IsCategoryEnabled(IOruSoundMgr::kCategoryVoice)) {
        return;
    }
    // Marked first: the propagation may call back into the object before it returns.
    mRegistered = true;
    gIOruSimulationMgr->UpdateSoundOcclusion(*this, mNoise);
}

void OruSoundObject::SetTimer(float minimum, float maximum) {
    mTimer = true;
    // Zero makes the next Update draw the first interval, so setting a timer does not itself start
    // the sound.
    mCountdown = 0.0f;
    mMinInterval = minimum;
    mMaxInterval = maximum;
}

void OruSoundObject::Update(float elapsed) {
    if (!mEffect || !EffectsEnabled()) {
        // Keeps the loop count, unlike the stops that end a sound for good.
        Stop(false);
        return;
    }
    // While held, the trigger alone drives the sound: it is played once more each time it has
    // ended, and timers, fades and auto-stop stand still.
    if (mHold) {
        if (mTrigger && !EffectPlaying()) {
            Play(0, 0, 0.0f);
        }
        return;
    }
    // Once an interval has run out and the sound was started, the countdown is at or below zero,
    // so the next frame draws a new one. The lower bound keeps a range of zero from firing without
    // pause.
    if (mTimer && mCountdown <= 0.0f) {
        mCountdown =
            std::max(mManager.GetRandom().RangeFloat(mMinInterval, mMaxInterval), kShortestTimerInterval);
    }
    if (mDelayPending || mTimer) {
        mCountdown -= elapsed;
        if (mCountdown <= 0.0f) {
            if (EffectPlaying()) {
                KvLog("Timer Sound playing on restart");
            }
            mDelayPending = false;
            Play(0, mLoops, 0.0f);
        }
    } else {
        if (mAutoStopArmed) {
            mAutoStopCountdown -= elapsed;
            if (mAutoStopCountdown <= 0.0f) {
                // Clears the loop count too; with -1 left in place IsFinished would stay false
                // after disarming.
                Stop(true);
                mAutoStopArmed = false;
            }
        }
        if (mFadingIn || mFadingOut) {
            FadeStep(elapsed);
        }
    }
    ReleaseEndedVoice();
}

void OruSoundObject::ReleaseEndedVoice() {
    // Only a voice still held asks the clock: idle sounds cost the frame almost nothing.
    if (mEffect && !mEffect->GetVoice().IsEmpty() && !mEffect->IsPlaying() &&
        PlatGetMilliseconds() - mStartMs >= kVoiceKeptMs) {
        mEffect->ReleaseVoice();
    }
}

void OruSoundObject::FadeStep(float elapsed) {
    if (mFadingIn) {
        mFadeRemaining -= elapsed;
        // Settled before the division below, so a fade of zero seconds ends here at the base
        // scale.
        const bool done = mFadeRemaining <= 0.0f;
        if (done) {
            mFadeRemaining = 0.0f;
            mScale = mBaseScale;
        } else {
            // With a base of 0.8 and 2 s to fade, 0.5 s leave 1.5 s and give 0.8 - 0.75 * 0.8 =
            // 0.2. The fade-out below mirrors this and would stand at 0.6.
            mScale = std::max(mBaseScale - (mFadeRemaining / mFadeDuration) * mBaseScale, 0.0f);
        }
        ApplyVolume();
        if (done) {
            mFadingIn = false;
            mFadingOut = false;
        }
        return;
    }
    // A fade nobody can hear ends at once. Stopping with the loops reset keeps a faded loop from
    // starting again.
    if (IsSilenced() || !EffectPlaying() || mParams.mOutputVolume <= 0.0f ||
        mFadeRemaining - elapsed <= 0.0f) {
        Stop(true);
        mScale = mBaseScale;
        return;
    }
    mFadeRemaining -= elapsed;
    mScale = (mFadeRemaining / mFadeDuration) * mBaseScale;
    ApplyVolume();
}

void OruSoundObject::SetHold(bool hold) {
    mHold = hold;
    if (!hold && IsPlaying()) {
        Stop(true);
    }
    // Cleared whichever way hold changes, so an old trigger does not fire when the sound is next
    // held.
    SetTrigger(false);
}

void OruSoundObject::SetAutoStop(float seconds) {
    // Times up to 0.2 s are ignored and leave an auto-stop that is already armed as it was.
    if (!m3DObject && seconds > 0.2f) {
        mAutoStopArmed = true;
        mAutoStopCountdown = seconds;
    }
}

void OruSoundObject::FadeIn(float seconds) {
    if (mTrigger || mHold || mTimer) {
        return;
    }
    // Holds until the first FadeStep computes the scale from the remaining time. Starting the
    // sound is left to Play.
    mScale = 0.1f;
    mFadingIn = true;
    mFadeDuration = seconds;
    mFadeRemaining = seconds;
}

void OruSoundObject::FadeOut(float seconds) {
    // A repeated request keeps the time of the running fade; one that arrives during a fade-in
    // stops the sound immediately.
    if (mFadingOut) {
        return;
    }
    if (mFadingIn) {
        Stop(true);
        return;
    }
    mFadingOut = true;
    mFadeDuration = seconds;
    mFadeRemaining = seconds;
}

void OruSoundObject::ForcePosition(const KvVector3& position, uint16_t roomId) {
    mParams.mSourcePosition = position;
    mParams.mSourceRoomId = roomId;
    mPositionSet = true;
    // Sent without regard to the movement threshold, and mLastSent follows, so SetPosition
    // measures its next step from here.
    if (mInitialised && mEffect && EffectsEnabled()) {
        mEffect->SetPosition(position);
        mLastSent = position;
        Register();
    }
}

void OruSoundObject::SetSuspended(bool suspended) {
    if (suspended == mSuspended) {
        return;
    }
    mSuspended = suspended;
    if (mBusy) {
        return;
    }
    if (suspended) {
        // An inaudible effect was already stopped by ApplyVolume. As mStopped is not set, an
        // endless loop resumes later, while a one-shot cut off here does not.
        if (EffectPlaying() && !mInaudible) {
            mEffect->Stop();
        }
    } else {
        RestartLoop();
    }
}

void OruSoundObject::SetGains(float a, float b) {
    a = SoundClamp01(a);
    b = SoundClamp01(b);
    // Gains that come back unchanged cost no volume update. Each is clamped alone and their sum
    // again later: 0.7 and 0.6 together count as 1.
    const bool changed = a != mParams.mGain || b != mParams.mSecondOutput;
    mParams.mGain = a;
    mParams.mSecondOutput = b;
    if (changed && EffectsEnabled() && !mBusy) {
        ApplyVolume();
    }
}

// Both arguments are ignored: the volume is worked out anew from the object's own values and the
// manager's current category volume and listener.
void OruSoundObject::RefreshVolume(float a, float b) {
    (void)a, (void)b;
    if (mEffect && !mBusy) {
        ApplyVolume();
    }
}
