#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"

class OruSoundMgr;
class OruWindAmbience;
class SetupFileZoneEntry;
struct KvListenerEnvironment;

// The mission's wind zones: each gives the wind a condition while the listener stands in it,
// and the ground outside them gets a weaker wind worked out from theirs. The wind in effect
// crossfades into the next as the listener walks from zone to zone.
class WindZoneSet {
public:
    static constexpr int32_t kMaxEntries = 39;
    // No wind sounds at all.
    static constexpr int32_t kNoWind = 9;
    static constexpr int32_t kDefaultZone = 10000;

    explicit WindZoneSet(OruSoundMgr& sound);
    ~WindZoneSet();
    WindZoneSet(const WindZoneSet&) = delete;
    WindZoneSet& operator=(const WindZoneSet&) = delete;

    // False, and nothing added, once the set is full.
    bool AddEntry(int32_t zone, int32_t windType);
    // The wind outside the zones; false when there are no zones, and then the set stays silent.
    bool Finish();
    // The listener at the position picks the wind of the first zone holding it.
    void Select(const KvVector3& position, const KvListenerEnvironment& surroundings,
                const KvArray<SetupFileZoneEntry>* zones);
    void Update(float elapsed);
    void Mute(bool on, const KvVector3& position, const KvListenerEnvironment& surroundings,
              const KvArray<SetupFileZoneEntry>* zones);
    // How much of the wind reaches the listener: all of it outdoors, less the more a building
    // closes him in.
    static float Loudness(const KvListenerEnvironment& surroundings);

    int32_t GetCount() const { return mCount; }
    int32_t GetWindType(int32_t entry) const { return mEntries[entry].mWindType; }
    int32_t GetSelectedEntry() const { return mSelectedEntry; }
    int32_t GetSelectedZone() const { return mSelectedZone; }
    float GetVolume() const { return mVolume; }
    float GetLoudness() const { return mLoudness; }
    const OruWindAmbience* GetCurrent() const { return mCurrent.get(); }
    const OruWindAmbience* GetFading() const { return mFading.get(); }

private:
    struct Entry {
        int32_t mZone = 0;
        int32_t mWindType = 0;
    };
    int32_t WindTypeOf(const OruWindAmbience* wind) const;

    OruSoundMgr& mSound;
    std::unique_ptr<OruWindAmbience> mCurrent;
    std::unique_ptr<OruWindAmbience> mFading;
    int32_t mSelectedZone = kDefaultZone;
    int32_t mSelectedEntry = 0;
    int32_t mCount = 1;
    Entry mEntries[kMaxEntries];
    float mVolume = 0.0f;
    float mLoudness = 1.0f;
    bool mSelected = false;
    bool mMuted = false;
};
