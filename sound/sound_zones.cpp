/*
 * Sorts a mission's sound zones into those that give a room an environment and those that feed the
 * wind, then answers which environment holds at a point. Build must run first, since Lookup
 * searches only the table Build filled. That table keeps indices into the zone list instead of the
 * zones themselves, so Lookup has to be given the list Build read.
 */
#include "sound/sound_zones.h"

#include <algorithm>

#include "data/mission/setup_entries.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "sound/wind_zone_set.h"

bool OruIsPointInZone(const KvVector3& point, int32_t zoneIndex, const KvArray<SetupFileZoneEntry>& zones) {
    if (zoneIndex < 0 || zoneIndex >= zones.GetCount()) {
        return false;
    }
    const SetupFileZoneEntry& zone = zones[zoneIndex];
    if (zone.mType == kSoundZoneCircle) {
        // Squares on both sides keep a point exactly on the rim inside.
        const float rx = zone.mPos1.x - zone.mPos0.x;
        const float ry = zone.mPos1.y - zone.mPos0.y;
        const float px = point.x - zone.mPos0.x;
        const float py = point.y - zone.mPos0.y;
        // With corners (10, 10) and (13, 10) the squared radius is 9: the point (10, 13) gives 9
        // and is in, (10, 13.01) gives about 9.06 and is out.
        return px * px + py * py <= rx * rx + ry * ry;
    }
    // The corners may come in either order; unsorted, a box drawn from right to left would hold no
    // point.
    const float left = std::min(zone.mPos0.x, zone.mPos1.x);
    const float right = std::max(zone.mPos0.x, zone.mPos1.x);
    const float bottom = std::min(zone.mPos0.y, zone.mPos1.y);
    const float top = std::max(zone.mPos0.y, zone.mPos1.y);
    return point.x >= left && point.x <= right && point.y >= bottom && point.y <= top;
}

void OruSoundZones::Build(const KvArray<SetupFileZoneEntry>& zones, const IOruSimulationMgr& rooms,
                          WindZoneSet& wind) {
    mCount = 0;
    bool overflowLogged = false;
    for (int32_t i = 0; i < zones.GetCount(); ++i) {
        const SetupFileZoneEntry& zone = zones[i];
        if (!zone.mSound) {
            continue;
        }
        if (zone.mType < 0 || zone.mType > kSoundZoneHighestType) {
            KvLog("SOUND: zone ", i, " has type ", zone.mType, ", not a shape a zone can have; skipped");
            continue;
        }
        if (zone.mEnvTag < 0 || zone.mEnvTag >= kSoundEnvironmentCount) {
            KvLog("SOUND: zone ", i, " names environment ", zone.mEnvTag, ", outside 0 to 47; skipped");
            continue;
        }
        // Wind zones leave the loop here, before the room lookup: they need no room and take none
        // of the 40 places.
        if (zone.mEnvTag >= kFirstWindEnvironment && zone.mEnvTag <= kLastWindEnvironment) {
            wind.AddEntry(i, zone.mEnvTag - kFirstWindEnvironment);
            continue;
        }
        const int16_t room = rooms.GetRoomIdAt(zone.mPos0);
        // The negative answer must be caught before the cast below, which would turn -1 into room
        // 65535.
        if (room < 0) {
            KvLog("SOUND: zone ", i, " lies in no room; its environment is skipped");
            continue;
        }
        if (mCount >= kMaxEnvironmentZones) {
            if (!overflowLogged) {
                KvLog("SOUND: more than 40 zones give rooms an environment; zone ", i,
                      " and later are ignored");
                overflowLogged = true;
            }
            // Not a break: wind zones further down the list must still reach the wind set.
            continue;
        }
        mEntries[mCount++] = Entry{i, zone.mEnvTag, static_cast<uint16_t>(room)};
    }
}

int32_t OruSoundZones::Lookup(uint16_t room, const KvVector3& point,
                              const KvArray<SetupFileZoneEntry>& zones) const {
    for (int32_t i = 0; i < mCount; ++i) {
        if (mEntries[i].mRoom == room && OruIsPointInZone(point, mEntries[i].mZone, zones)) {
            return mEntries[i].mEnvironment;
        }
    }
    return kNoZoneEnvironment;
}
