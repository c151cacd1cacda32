/*
 * Picks the wind for the listener's position and hands over from one wind to the next. Entries are
 * added first, then Finish works out entry 0, the ground outside the zones, and after that Select
 * chooses while Update advances the sounds. At most two winds exist at a time, mCurrent coming in
 * or steady and mFading going out, and both follow the loudness that the surroundings allow.
 */
#include "sound/wind_zone_set.h"

#include <algorithm>
#include <cmath>

#include "framework/interfaces/sound_mgr_interface.h"
#include "sound/sound_mgr.h"
#include "sound/sound_zones.h"
#include "sound/wind_ambience.h"

WindZoneSet::WindZoneSet(OruSoundMgr& sound) : mSound(sound) {}

WindZoneSet::~WindZoneSet() = default;

bool WindZoneSet::AddEntry(int32_t zone, int32_t windType) {
    // Entry 0 is reserved and mCount starts at 1, so 38 zones fit.
    if (mCount >= kMaxEntries) {
        return false;
    }
    mEntries[mCount++] = Entry{zone, windType};
    return true;
}

bool WindZoneSet::Finish() {
    if (mCount <= 1) {
        // With a count of 0, Select and Update return at once.
        mCount = 0;
        return false;
    }
    int32_t sum = 0;
    for (int32_t i = 1; i < mCount; ++i) {
        sum += mEntries[i].mWindType;
    }
    // Weak zones leave the open ground the calmest breeze rather than wrap round to a strong wind.
    const int32_t quotient = sum / mCount;
    // The divisor counts entry 0 as well, which pulls the mean down: types 6 and 5 give 11 / 3 =
    // 3, and less one that is 2.
    mEntries[0].mWindType = std::clamp(quotient - 1, 0, 3);
    mSelected = false;
    return true;
}

float WindZoneSet::Loudness(const KvListenerEnvironment& surroundings) {
    if (surroundings.mOutdoor) {
        return 1.0f;
    }
    float f = 0.1f * static_cast<float>(surroundings.mOpenOpenings);
    if (surroundings.mFlagA) {
        f += 0.2f * static_cast<float>(surroundings.mOpenEntrances);
    }
    f = std::min(f, 0.4f);
    bool capped = false;
    // An opening nearer than 6 units adds to the level: two open openings give 0.2, and the
    // nearest at 5 units (25 squared) brings that to 0.3.
    if (surroundings.mNearestOpenSquared < 36.0f) {
        f += (6.0f - std::sqrt(std::max(surroundings.mNearestOpenSquared, 0.0f))) * 0.1f;
        if (f > 0.95f) {
            f = 0.95f;
            capped = true;
        }
    }
    if (!capped) {
        if (f < 0.1f && surroundings.mRoomOpenings > 0) {
            f = 0.1f;
        } else if (f <= 0.08f) {
            // Leaving here keeps a level below the murmur; going on would raise it to 0.08 in a
            // room without an outdoor side.
            return f;
        }
    }
    // A room without an opening to the outside keeps only a murmur of the wind.
    if (!surroundings.mOutdoorSide) {
        f = 0.08f;
    }
    return f;
}

int32_t WindZoneSet::WindTypeOf(const OruWindAmbience* wind) const {
    return wind ? wind->GetCondition() : kNoWind;
}

void WindZoneSet::Select(const KvVector3& position, const KvListenerEnvironment& surroundings,
                         const KvArray<SetupFileZoneEntry>* zones) {
    if (mCount == 0 || mMuted) {
        return;
    }
    const float loudness = Loudness(surroundings);
    if (loudness != mLoudness) {
        for (OruWindAmbience* wind : {mCurrent.get(), mFading.get()}) {
            if (wind) {
                wind->SetVolume(loudness);
            }
        }
        mLoudness = loudness;
    }
    if (!zones) {
        return;
    }
    // The zone in effect holds until the listener leaves it, even where an earlier entry overlaps
    // it.
    if (mSelectedEntry != 0 && OruIsPointInZone(position, mEntries[mSelectedEntry].mZone, *zones)) {
        return;
    }
    int32_t found = 0;
    for (int32_t k = 1; k < mCount; ++k) {
        if (OruIsPointInZone(position, mEntries[k].mZone, *zones)) {
            found = k;
            break;
        }
    }
    const int32_t windType = mEntries[found].mWindType;
    // Types are compared, not entries, so passing between zones of one type leaves the wind
    // playing. A false mSelected forces the first start.
    if (!mSelected || windType != mEntries[mSelectedEntry].mWindType) {
        if (mFading && WindTypeOf(mFading.get()) == windType) {
            std::swap(mCurrent, mFading);
            if (mFading) {
                mFading->SetMode(OruWindAmbience::kStopping);
            }
            mCurrent->SetMode(OruWindAmbience::kStarting);
        } else {
            mFading.reset();
            if (mCurrent) {
                mCurrent->SetMode(OruWindAmbience::kStopping);
            }
            mFading = std::move(mCurrent);
            if (windType != kNoWind) {
                mCurrent = std::make_unique<OruWindAmbience>(mSound, windType);
                // The volume goes first, so that the layers SetMode makes begin at the right
                // scale.
                mCurrent->SetVolume(mLoudness);
                mCurrent->SetMode(OruWindAmbience::kStarting);
            }
        }
    }
    mSelectedEntry = found;
    mSelectedZone = found == 0 ? kDefaultZone : mEntries[found].mZone;
    mSelected = true;
}

void WindZoneSet::Update(float elapsed) {
    if (mCount == 0 || mMuted) {
        return;
    }
    for (std::unique_ptr<OruWindAmbience>* wind : {&mCurrent, &mFading}) {
        if (!*wind) {
            continue;
        }
        // A wind that has released its sounds lasts until the next update, and until then Select
        // can still bring it back.
        if (!(*wind)->IsActive()) {
            wind->reset();
        } else {
            (*wind)->Update(elapsed);
        }
    }
    const float volume = mCurrent ? mCurrent->GetLevel() : 0.0f;
    if (volume != mVolume) {
        mVolume = volume;
    }
}

void WindZoneSet::Mute(bool on, const KvVector3& position, const KvListenerEnvironment& surroundings,
                       const KvArray<SetupFileZoneEntry>* zones) {
    if (on == mMuted) {
        return;
    }
    // Set before Select runs, because Select does nothing while muted. Muting also clears
    // mSelected, so the later Select starts a wind whatever its type.
    mMuted = on;
    if (on) {
        mCurrent.reset();
        mFading.reset();
        mSelectedEntry = 0;
        mSelectedZone = kDefaultZone;
        mSelected = false;
        return;
    }
    Select(position, surroundings, zones);
}
