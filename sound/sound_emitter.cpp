/*
 * Splits a record's points into places to play at and, for paired records, targets, then plays at
 * a random place whenever the wait in mWait runs out. Update works in turns: one call draws a
 * wait, later calls count it down, and the call that reaches zero starts the sound and leaves
 * mWait spent so that the next call draws again.
 */
#include "sound/sound_emitter.h"

#include <algorithm>
#include <cmath>

#include "data/mission/setup_route_entries.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "sound/sound_mgr.h"

// A negative room becomes the marker for a room not looked up. The global simulation manager must
// exist by then, as it is used without a check.
uint16_t OruSoundRoomAt(const KvVector3& point) {
    const int16_t room = gIOruSimulationMgr->GetRoomIdAt(point);
    return room < 0 ? kSoundRoomNotLookedUp : static_cast<uint16_t>(room);
}

OruSoundEmitter::OruSoundEmitter(OruSoundMgr& manager, const SetupFileSoundEntry& record, const char* file)
    : OruSoundObject(manager, true, record.mIs3D != 0) {
    const size_t count = record.mPoints.size();
    if (record.mType == 2) {
        // Even points go to the first set and odd ones to the second. Five points make 2 pairs and
        // the last is dropped; a single point makes none, leaving an emitter that never plays.
        const size_t pairs = std::min(count / 2, static_cast<size_t>(kMaxPoints));
        for (size_t i = 0; i < pairs; ++i) {
            mFirstPoints[i] = record.mPoints[2 * i].mPos;
            mFirstRooms[i] = OruSoundRoomAt(mFirstPoints[i]);
            mSecondPoints[i] = record.mPoints[2 * i + 1].mPos;
            mSecondRooms[i] = OruSoundRoomAt(mSecondPoints[i]);
        }
        mFirstCount = static_cast<int32_t>(pairs);
        mSecondCount = static_cast<int32_t>(pairs);
    } else {
        const size_t taken = std::min(count, static_cast<size_t>(kMaxPoints));
        for (size_t i = 0; i < taken; ++i) {
            mFirstPoints[i] = record.mPoints[i].mPos;
            mFirstRooms[i] = OruSoundRoomAt(mFirstPoints[i]);
        }
        mFirstCount = static_cast<int32_t>(taken);
    }
    mSpeed = record.mSpeed;
    if (record.mDisableProp) {
        SetNoiseFlag();
    }
    Load(file, 0.0f);
    SetScale(record.mVolume, true);
    mMinimum = record.mMinPeriod;
    mMaximum = record.mMaxPeriod;
}

OruSoundEmitter::~OruSoundEmitter() = default;

void OruSoundEmitter::Update(float elapsed) {
    // Returning here also freezes the wait, so the countdown goes on from where it was once
    // effects are enabled again.
    if (!GetEffect() || !EffectsEnabled()) {
        Stop(true);
        return;
    }
    if (!(mWait > 0.0f)) {
        // The time of this call is not counted. Periods of 1 and 1 are raised to 3 seconds, and at
        // 0.05 a step the sound starts near 3.05.
        mWait = std::max(Manager().GetRandom().RangeFloat(mMinimum, mMaximum), kShortestInterval);
        return;
    }
    // A record without a point has nowhere to play.
    if (mWait >= kNeverInterval || mFirstCount == 0) {
        // The wait is left as it is, so an interval of 10000 or more holds for good; an empty
        // first set also never reaches the remainder below.
        return;
    }
    mWait -= elapsed;
    if (mWait <= 0.0f) {
        KvRandom& random = Manager().GetRandom();
        const auto i = static_cast<size_t>(random.RangeInt(1, 100) % mFirstCount);
        mCurrent = mFirstPoints[i];
        if (mSecondCount > 0) {
            // The target is drawn on its own, so it need not be the partner of the first point in
            // the record.
            const auto j = static_cast<size_t>(random.RangeInt(0, mSecondCount - 1));
            mTarget = mSecondPoints[j];
            const KvVector3 towards = mTarget - mCurrent;
            mDistance = towards.Length();
            mDirection = towards;
            // Two points in the same place give a zero vector, which cannot be normalised.
            if (mDistance > 0.0f) {
                mDirection.Normalize();
            }
        }
        SetPosition(mCurrent, mFirstRooms[i]);
        // With targets the sound loops (-1); without them it plays once per interval.
        Play(0, mSecondCount != 0 ? -1 : 0, 0.0f);
    }
    if (!IsPlaying()) {
        ReleaseEndedVoice();
    }
}
