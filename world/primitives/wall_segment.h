#pragma once

#include <cstdint>

#include "foundation/maths/plane.h"
#include "world/primitives/footprint_box.h"
#include "world/primitives/geometry_2d.h"

inline constexpr uint16_t kWallFlagLow = 0x0001;
// Movement tests pass through such a wall unless asked to include it.
inline constexpr uint16_t kWallFlagSkipped = 0x0004;

// One wall of a room: its box from bottom to top and the 2D segment A-B on the ground plane,
// with the front side given by its normal.
class KvWallSegment {
public:
    static constexpr size_t kStoredSize = 98;

    // The line through A and B and the unit normal turned towards the plane normal's side.
    void ComputeLine();
    float PlaneHeightAt(const KvVector2& p) const;
    // (p - A) . normal: positive in front.
    float SignedDistance(const KvVector2& p) const { return KvVector2::Dot(p - mFootprint.mA, mNormal); }
    // The ends moved `offset` along the facing; a sloped wall moves them further by its lean
    // over half its height.
    void EndsAt(float offset, KvVector2& a, KvVector2& b) const;
    // Moves the ends of a leaning wall to where it stands at `height`.
    void AlignToHeight(float height);
    // Points `distance` beyond both ends, on the front side.
    void OffsetEnds(KvVector2& a, KvVector2& b, float distance) const;
    // Whether a circle whose foot on the wall line is `foot` touches the wall's span: inside it,
    // or within half the radius beyond an end and within the radius of that end.
    bool CircleWithinSpan(const KvVector2& foot, const KvVector2& centre, float radius) const;
    // Contact of the circle with the wall (distance up to the radius on either side). With
    // `push` the centre moves out to the front with a margin of 0.005; with `oneSided` a walker
    // coming from behind passes.
    bool PushCircle(const KvVector2& previous, KvVector2& centre, float radius, uint8_t push,
                    uint8_t oneSided) const;

    float Bottom() const { return mFootprint.mMin.z; }
    float Top() const { return mFootprint.mMax.z; }

    void Write(KvBinaryWriter& out) const;
    void Read(KvBinaryReader& in);

    uint16_t mUseCount = 1;
    uint16_t mFlags = 0;
    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    KvFootprintBox mFootprint;
    KvLine2D mLine;
    KvVector2 mNormal;
    uint32_t mQueryStamp = 0;
};
