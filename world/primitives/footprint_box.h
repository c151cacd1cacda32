#pragma once

#include "foundation/maths/bounding_box.h"

// A 3D box that also keeps the 2D segment A-B across its facing: the line through the box
// centre perpendicular to the facing, as long as the box reaches along it. Walls and portals
// are handled on the ground plane through this segment.
class KvFootprintBox : public KvBoundingBox {
public:
    static constexpr size_t kStoredSize = 60;

    KvFootprintBox() { KvFootprintBox::Reset(); }
    KvFootprintBox(const KvFootprintBox&) = default;
    KvFootprintBox& operator=(const KvFootprintBox&) = default;

    // Each change of the box recomputes the segment.
    void ExtendByPoint(const KvVector3& p) override;
    void SetFromCorners(const KvVector3& a, const KvVector3& b) override;
    void Inflate(const KvVector3& v) override;
    void Reset() override;

    // The box of a wall strip's four corners (c0, c1 on its first side from low to high, c2,
    // c3 on its second from high to low); A and B from the middles of the two sides. The
    // facing is kept.
    void SetFromStrip(const KvVector3 corners[4]);

    void Write(KvBinaryWriter& out) const;
    void Read(KvBinaryReader& in);

    KvVector2 mA;
    KvVector2 mB;
    KvVector2 mDirection;
    KvVector3 mFacing;

private:
    void UpdateFootprint();
};
