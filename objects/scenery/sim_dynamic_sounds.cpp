/*
 * Reads a scenery object's sounds from its node's property text, plays them, and drives its
 * animation by the game clock. ReadSoundProperties fills the records and needs a scene node to be
 * set. SetAnimating starts or stops a run and passes the change to OnAnimatingChanged for the
 * sounds. Update releases what was held back before the first update, advances the run and then
 * copies the current state over the previous one. All looping records share one sound object, so a
 * new loop replaces the one that is playing.
 */
#include <cstdlib>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/scenery/sim_dynamic.h"
#include "simulation/controllers/property_lines.h"
#include "world/rooms/sim_room.h"

namespace {

// Reads 0 while there is no clock, so callers need no check of their own.
float DynamicGameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// The count n picks among lines with the same key, starting at 0. On false, value keeps what it
// held.
bool DynamicSoundValue(const KvString& text, const KvString& key, KvString& value, int32_t n) {
    KvString line;
    if (!FindPropertyLine(key, text, line, n)) {
        return false;
    }
    value = GetPropertyValue(key.Length(), line);
    return true;
}

void DynamicReadSoundList(const KvString& text, const KvString& key, KvArray<SimDynamic::SoundRecord>& list,
                          bool& anyLoops) {
    KvString value;
    // Ends at the first n without a line. A line that does not decode is skipped, and those after
    // it still count.
    for (int32_t n = 0; DynamicSoundValue(text, key, value, n); ++n) {
        SimDynamic::SoundRecord record;
        if (SimDynamic::DecodeSoundString(value, record)) {
            anyLoops = anyLoops || record.mLoops != 0;
            list.Add(record);
        }
    }
}

} // namespace

// Takes four fields, each closed by a colon, and ignores what follows:
// "2:bang.wav:0:2.0:helper_a:" gives bang.wav, no loop, 2.0. "1:door_creak.wav:1:" has three
// colons, so the fourth search fails. The record is then untouched, because the fields are stored
// after the loop.
bool SimDynamic::DecodeSoundString(const KvString& text, SoundRecord& record) {
    const std::string s = text.Chars() ? text.Chars() : "";
    size_t position = 0;
    std::string fields[4];
    for (std::string& field : fields) {
        const size_t colon = s.find(':', position);
        if (colon == std::string::npos) {
            KvLog("SimDynamic: Couldn't decode sound string [", text, "]\n");
            return false;
        }
        field = s.substr(position, colon - position);
        position = colon + 1;
    }
    (void)std::atoi(fields[0].c_str());
    record.mFileName = KvString(fields[1].c_str());
    // Exactly "1" loops; any other text, such as "yes" or "01", does not.
    record.mLoops = fields[2] == "1" ? 1 : 0;
    record.mValue = static_cast<float>(std::atof(fields[3].c_str()));
    record.mOffset = KvVector3();
    return true;
}

void SimDynamic::ReadSoundProperties() {
    static const KvString operatingKey("operatingSound=");
    static const KvString hitKey("hitSound=");
    static const KvString startKey("startSound=");
    static const KvString stopKey("stopSound=");
    static const KvString destroyKey("destroySound=");
    const KvString text = mSceneNode->GetPropertyText();
    KvString value;
    // The operating and hit sounds use just the first line of their key, while the three lists
    // below take every line that decodes.
    if (DynamicSoundValue(text, operatingKey, value, 0) && DecodeSoundString(value, mOperatingSound)) {
        mHasOperatingSound = 1;
    }
    if (DynamicSoundValue(text, hitKey, value, 0) && DecodeSoundString(value, mHitSound)) {
        mHasHitSound = 1;
    }
    bool anyLoops = false;
    DynamicReadSoundList(text, startKey, mStartSounds, anyLoops);
    DynamicReadSoundList(text, stopKey, mStopSounds, anyLoops);
    DynamicReadSoundList(text, destroyKey, mDestroySounds, anyLoops);
    // The hit sound's loop flag does not count here, whereas an operating sound gets the object
    // whatever its own flag. The last condition keeps an object that already exists.
    if ((mHasOperatingSound || anyLoops) && !mLoopingSound) {
        mLoopingSound = gIOruSoundMgr->CreateSound3D(true);
    }
    if (mHasOperatingSound) {
        // The queue holds addresses, not copies. Queued records, list entries included, must not
        // move until FlushDeferredSounds has run.
        mPendingSounds.Add(&mOperatingSound);
    }
}

void SimDynamic::SetAnimating(bool on, bool playSounds) {
    // The state flag changes just under local authority; node playback, times and sounds below
    // follow either way.
    if (IsLocalAuthority() && mCurrentState) {
        mCurrentState->SetAnimating(on);
        ResetUpdateTime();
    }
    if (mSceneNode) {
        mSceneNode->SetAnimationPlayback(on);
    }
    if (on) {
        mAnimationStartTime = mLastUnblockedTime = DynamicGameTime();
        mPausedTime = mBlockedTime = 0.0f;
    }
    OnAnimatingChanged(on, playSounds);
}

void SimDynamic::OnAnimatingChanged(bool on, bool playSounds) {
    // A start counts as new only if the previous state was not animating. A repeated start
    // silences the loop and plays nothing, just as a stop does.
    if (!on || (mPreviousState && mPreviousState->IsAnimating())) {
        if (mLoopingSound) {
            mLoopingSound->Stop();
        }
        return;
    }
    if (!playSounds) {
        return;
    }
    // A reversed run is announced with the stop sounds.
    const KvArray<SoundRecord>& sounds = mReversed ? mStopSounds : mStartSounds;
    for (const SoundRecord& record : sounds) {
        if (mFirstUpdatePending) {
            mPendingSounds.Add(&record);
        } else {
            PlaySoundRecord(record);
        }
    }
}

// With start 10.0, length 2.0 and no pause, time 11.5 shows 1.5 forwards and 0.5 reversed. The
// pose is set before the end is checked and is not clamped: 12.25 shows 2.25 and then ends the
// run.
void SimDynamic::SetAnimationTime(float time) {
    float t = time - mAnimationStartTime;
    if (mReversed) {
        t = mAnimationLength - t;
    }
    gIOruDisplayMgr->SetAnimationTime(mSceneNode, t);
    if (mAnimationStartTime + mAnimationLength + mPausedTime <= time) {
        SetAnimating(false, true);
        if (mEndsDisabled) {
            gIOruEffectsMgr->ReleaseTreeInstances(mSceneNode, HomeRenderRoom());
            HandleDeactivate();
        }
    }
    mNodeDirty = 1;
    RelinkToVoxels();
}

bool SimDynamic::PlayAnimationFile(const KvString& name) {
    if (!mSceneNode || !gIOruEffectsMgr->LoadNodeAnimation(name, mSceneNode)) {
        return false;
    }
    // Stored after the load succeeded, so a failed call leaves the name, the length and the state
    // as they were.
    mCurrentAnimationFile = name;
    mSceneNode->SetAnimationFlags();
    // Cleared first, so a query that writes nothing cannot leave the previous file's length in
    // place.
    mAnimationLength = 0.0f;
    gIOruDisplayMgr->GetTreeAnimationLength(mSceneNode, mAnimationLength);
    SetAnimating(true, false);
    return true;
}

void SimDynamic::PlaySoundRecord(const SoundRecord& record) {
    // Returns before the looping object is touched, so "none" does not cut off a loop that is
    // playing.
    if (record.mFileName.EqualsChars("none")) {
        return;
    }
    KvVector3 offset;
    GetWorldOrientation().RotateVector(offset, record.mOffset);
    const KvVector3 point = GetWorldPosition() + offset;
    // Out of the world the sound still plays, in no room.
    const uint16_t roomId = mRoom ? mRoom->mId : kSoundRoomNotLookedUp;
    const char* file = record.mFileName.Chars() ? record.mFileName.Chars() : "";
    if (record.mLoops && mLoopingSound) {
        mLoopingSound->Stop();
        mLoopingSound->PlayFile(file, point, roomId, -1, record.mValue);
        return;
    }
    // A looping sound with no looping object to stop it later plays once.
    gIOruSoundMgr->PlaySoundAtDelayed(file, point, roomId, 0.0f);
}

// Plays the queue in the order it was filled, then empties it so that no record address is kept.
// Once the flag is cleared, OnAnimatingChanged plays sounds at once instead of queueing them.
void SimDynamic::FlushDeferredSounds() {
    for (const SoundRecord* record : mPendingSounds) {
        PlaySoundRecord(*record);
    }
    mPendingSounds.SetSizeExact(0);
    if (mSceneNode) {
        gIOruEffectsMgr->AssignOwnerIds(mSceneNode);
        gIOruEffectsMgr->RegisterOwnerTree(mSceneNode);
        gIOruEffectsMgr->StartModelAnimations(mSceneNode);
        gIOruEffectsMgr->SetUpNodeEffects(mSceneNode, CurrentRenderRoom(), 0, 1, nullptr);
    }
    mFirstUpdatePending = 0;
}

void SimDynamic::Update() {
    if (!mCurrentState || !mSceneNode) {
        return;
    }
    if (mFirstUpdatePending) {
        FlushDeferredSounds();
    }
    if (mCurrentState->IsAnimating()) {
        SetAnimationTime(DynamicGameTime() - mPausedTime);
        if (mLoopingSound) {
            mLoopingSound->MoveTo(GetWorldPosition(), kSoundRoomNotLookedUp);
        }
    }
    // Has to come last: SetAnimationTime may have just ended the run, and a copy made earlier
    // would leave the previous state animating until the next update.
    mPreviousState->CopyFrom(*mCurrentState);
}
