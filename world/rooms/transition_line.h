#pragma once

#include <cfloat>
#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvSimLevel;

// A short segment on the border of two levels where a walker passes from one to the other: a
// step, the top or foot of a stair, a ladder, or a doorway. Owned by the scene; both levels
// list it.
class KvTransitionLine {
public:
    KvTransitionLine() = default;
    KvTransitionLine(const KvVector2& a, const KvVector2& b) { SetEnds(a, b); }

    // The line through both ends, its unit normal (to the first side) and the length.
    void SetEnds(const KvVector2& a, const KvVector2& b);
    // The first argument is the second side's floor point.
    void SetFloorPoints(const KvVector3& second, const KvVector3& first);
    KvSimLevel* GetOtherLevel(const KvSimLevel* level) const;
    bool SetPathPoint(const KvSimLevel* level, int32_t index);
    bool GetPathPoint(const KvSimLevel* level, int32_t& index) const;
    // p and q on strictly opposite sides (or p on the line) and the segments meet.
    bool IsCrossedBy(const KvVector2& p, const KvVector2& q) const;
    float SignedDistance(const KvVector2& p) const;
    bool IsNear(const KvVector2& p, float radius) const;
    KvVector3 GetMidpoint() const;
    // FLT_MAX for midpoints closer than 1.0.
    float MidpointDistance(const KvTransitionLine& other) const;
    void FlipNormal() { mNormal = -mNormal; }
    // The floors at the path points on the two sides differ by more than the climb height;
    // false while a side has no valid path point.
    bool IsSteep() const;

    // The cache record. Levels are stored by their names and their rooms' source names.
    void Write(KvBinaryWriter& out) const;
    // Fills the stored fields and hands back the four names for the scene to resolve; the
    // length comes from the ends again.
    bool Read(KvBinaryReader& in, KvString levelNames[2], KvString roomNames[2]);

    uint32_t mKind = 2;
    KvString mName;
    int32_t mIndex = -1;
    uint8_t mLadder = 0;
    KvVector2 mA;
    KvVector2 mB;
    float mLength = 0.0f;
    KvSimLevel* mFirstLevel = nullptr;
    KvSimLevel* mSecondLevel = nullptr;
    float mHeight = FLT_MAX;
    float mLine[3] = {0.0f, 0.0f, 0.0f};
    KvVector2 mNormal;
    KvVector3 mFirstFloorPoint;
    KvVector3 mSecondFloorPoint;
    int32_t mFirstPathPoint = -1;
    int32_t mSecondPathPoint = -1;
};
