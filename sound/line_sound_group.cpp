/*
 * Gives a sound to a line of points, such that the listener hears it from the nearby parts of the
 * line. The constructor cuts the line into pieces and starts nothing; each Update measures every
 * piece against the listener, then starts, moves or releases sounds so that at most two play. The
 * manager creates the sounds, and the group holds them until it releases them, at the latest in
 * its destructor, so the manager must outlive the group.
 */
#include "sound/line_sound_group.h"

#include <limits>

#include "data/mission/setup_route_entries.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/effect_params.h"
#include "framework/interfaces/sound_mgr_interface.h"

namespace {
// A sound keeps this far from the line's piece ends, so that two pieces never meet in one point.
constexpr float kLineEndMargin = 5.0f;
} // namespace

LineSoundGroup::LineSoundGroup(IOruSoundMgr& sounds, const SetupFileSoundEntry& record, const char* file)
    : mSounds(sounds), mFile(file), mVolume(record.mVolume), mNoise(record.mDisableProp) {
    // Four points give three pieces, and an empty list or a single point gives none. Writing `k +
    // 1 < size` avoids `size - 1`, which would wrap around on an empty list. Points beyond
    // kMaxSegments pieces are left out.
    for (size_t k = 0; k + 1 < record.mPoints.size() && mCount < kMaxSegments; ++k) {
        LineSoundSegment& segment = mSegments[static_cast<size_t>(mCount)];
        const KvVector3& start = record.mPoints[k].mPos;
        const KvVector3& end = record.mPoints[k + 1].mPos;
        segment.mSegment.Set(start, end);
        segment.mDirection = end - start;
        // Two equal points have no direction, and normalizing would divide by zero. The direction
        // then stays zero, so SoundPoint yields the start.
        if (segment.mDirection.LengthSquared() > 0.0f) {
            segment.mDirection.Normalize();
        }
        ++mCount;
        // The margin belongs to the group, so the second piece raises it for the first one too; a
        // lone piece keeps its initial margin.
        if (mCount > 1 && mEndMargin < kLineEndMargin) {
            mEndMargin = kLineEndMargin;
            mEndMarginSquared = kLineEndMargin * kLineEndMargin;
        }
    }
}

LineSoundGroup::~LineSoundGroup() {
    for (int32_t i = 0; i < mCount; ++i) {
        mSounds.ReleaseSound(mSegments[static_cast<size_t>(i)].mSound);
    }
}

KvVector3 LineSoundGroup::SoundPoint(const LineSoundSegment& segment) const {
    const KvVector3& start = segment.mSegment.mStart;
    const KvVector3& closest = segment.mClosest;
    if ((closest - start).LengthSquared() < kLineEndMargin * kLineEndMargin) {
        return start + segment.mDirection * mEndMargin;
    }
    if ((closest - segment.mSegment.mEnd).LengthSquared() < mEndMarginSquared) {
        // mDirection has unit length, so the real length is taken from the segment. With a margin
        // of 5 on a piece 100 long, a closest point at 98 moves back to 95.
        const float length = segment.mSegment.Direction().Length();
        return start + segment.mDirection * (length - mEndMargin);
    }
    return closest;
}

void LineSoundGroup::Update(const KvVector3& listener) {
    float nearest = std::numeric_limits<float>::max();
    float second = std::numeric_limits<float>::max();
    for (int32_t i = 0; i < mCount; ++i) {
        LineSoundSegment& segment = mSegments[static_cast<size_t>(i)];
        // Also fills mClosest, which SoundPoint reads in the second loop, so this loop must finish
        // first.
        segment.mDistanceSquared = segment.mSegment.DistanceSquaredToPoint(listener, segment.mClosest);
        if (segment.mDistanceSquared < nearest) {
            // The old nearest moves down to second: squared distances 9, 4, 16 end as nearest 4
            // and second 9, and the 16 falls silent. With one piece `second` stays at the maximum
            // and excludes nothing.
            second = nearest;
            nearest = segment.mDistanceSquared;
        } else if (segment.mDistanceSquared < second) {
            second = segment.mDistanceSquared;
        }
    }
    // Pieces at one distance would all pass the test against the second nearest: two at most.
    int32_t sounding = 0;
    for (int32_t i = 0; i < mCount; ++i) {
        LineSoundSegment& segment = mSegments[static_cast<size_t>(i)];
        if (segment.mDistanceSquared >= kAudibleSquared || segment.mDistanceSquared > second ||
            sounding == 2) {
            mSounds.ReleaseSound(segment.mSound);
            // Clearing the pointer keeps a released sound from being used again and makes the
            // piece create a new one when it is next in range.
            segment.mSound = nullptr;
            continue;
        }
        // Counted before the sound exists, so a failed creation still uses up one of the two
        // places in this update; the next update tries again.
        ++sounding;
        const KvVector3 at = SoundPoint(segment);
        if (segment.mSound) {
            if (segment.mSound->IsPlaying()) {
                segment.mSound->ForcePosition(at, kSoundRoomNotLookedUp);
            } else {
                segment.mSound->PlayAt(at, kSoundRoomNotLookedUp, 0, -1, 0.0f);
            }
            continue;
        }
        segment.mSound = mSounds.CreateSound3D(true);
        if (!segment.mSound) {
            continue;
        }
        segment.mSound->Load(mFile.Chars() ? mFile.Chars() : "", 0.0f);
        if (mNoise) {
            segment.mSound->SetNoiseFlag();
        }
        segment.mSound->SetScale(mVolume, true);
        segment.mSound->SetParamsFlag(1);
        segment.mSound->PlayAt(at, kSoundRoomNotLookedUp, 0, -1, 0.0f);
        // After the start: a voice takes its file's own rate when it is first lent.
        segment.mSound->SetFrequency(i % 2 == 0 ? kEvenFrequency : kOddFrequency, true);
    }
}
