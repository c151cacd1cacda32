#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"

class IOruSimulationMgr;
class SetupFile;
class SetupFileZoneEntry;
class WindZoneSet;

// A zone's "Type" that makes it a circle around its first corner through its second; every
// other shape is the box between the corners.
inline constexpr int32_t kSoundZoneCircle = 1;
// The shapes the mission editor places; a type past them is a damaged zone.
inline constexpr int32_t kSoundZoneHighestType = 1;
// The environment numbers a zone or room may name; 48 answers "no zone environment".
inline constexpr int32_t kSoundEnvironmentCount = 48;
inline constexpr int32_t kNoZoneEnvironment = 48;
// Environments 23 to 31 are the nine wind conditions, not rooms.
inline constexpr int32_t kFirstWindEnvironment = 23;
inline constexpr int32_t kLastWindEnvironment = 31;
inline constexpr int32_t kForestEnvironment = 15;

// Whether the zone of that index holds the point, seen from above: height never counts, and
// the border belongs to the zone.
bool OruIsPointInZone(const KvVector3& point, int32_t zoneIndex, const KvArray<SetupFileZoneEntry>& zones);

// The zones that give the rooms they lie in an environment of their own, and the wind zones,
// both built from a mission's zone list.
class OruSoundZones {
public:
    static constexpr int32_t kMaxEnvironmentZones = 40;

    struct Entry {
        int32_t mZone = 0;
        int32_t mEnvironment = 0;
        uint16_t mRoom = 0;
    };

    // Empties the table and refills it and the wind zone set from the zones marked for sound;
    // each room zone is given the room its first corner lies in.
    void Build(const KvArray<SetupFileZoneEntry>& zones, const IOruSimulationMgr& rooms, WindZoneSet& wind);
    // The first listed zone of the room that holds the point, or kNoZoneEnvironment.
    int32_t Lookup(uint16_t room, const KvVector3& point, const KvArray<SetupFileZoneEntry>& zones) const;

    int32_t GetCount() const { return mCount; }
    const Entry& GetEntry(int32_t index) const { return mEntries[index]; }

private:
    int32_t mCount = 0;
    Entry mEntries[kMaxEnvironmentZones];
};
