#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class KvBinaryWriter;

// A room's record in the room list of a map, field by field as the map stores it and
// KvSimRoom::LoadFromMap reads it.
struct KvMapRoomRecord {
    struct Volume {
        // Local to world, rotation rows then translation.
        std::array<float, 12> mToWorld{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        KvVector3 mMin;
        KvVector3 mMax;
    };
    struct Level {
        KvString mName;
        std::vector<Volume> mVolumes;
        std::vector<float> mPlanFloorTags;
        uint8_t mClosingByte = 0;
    };
    struct PlanFloor {
        float mElevationTag = 0.0f;
        float mBaseHeight = 0.0f;
    };

    uint32_t mVersion = 3;
    uint32_t mMapValue = 0;
    // Records before version 3 start with these bytes instead of the map value; the second is
    // only there when the first is 0.
    std::array<uint8_t, 3> mLegacyBytes{1, 0, 0};
    bool mMapBox = false;
    KvVector3 mMapBoxMin;
    KvVector3 mMapBoxMax;
    std::vector<Level> mLevels;
    std::vector<PlanFloor> mPlanFloors;
    std::vector<float> mMarkedTags;
    uint32_t mTrailer = 0;
};

class KvMapRoomRecordWriter {
public:
    // The record's own version decides its first and last fields.
    static void Write(KvBinaryWriter& out, const KvMapRoomRecord& record);
};
