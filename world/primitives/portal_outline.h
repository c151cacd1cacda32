#pragma once

#include <cstdint>
#include <vector>

#include "world/primitives/geometry_2d.h"

// The outline polygon of a portal, handled in the plane that drops its normal's largest axis.
class KvPortalOutline {
public:
    struct Edge {
        KvLine2D mLine;
        KvVector2 mNormal;
        KvVector2 mStart;
        KvVector2 mEnd;
        // The corner after next against the line: 2 on it, 1 below, 0 above.
        uint8_t mSide = 0;
    };

    // Fewer than three corners keep only the count.
    void Build(int32_t count, const KvVector3* corners);
    // Leaves `out` alone for an index outside the corners.
    void GetCorner(int32_t index, KvVector3& out) const;

    int32_t mCount = 0;
    std::vector<KvVector3> mCorners;
    KvVector3 mNormal;
    float mDistance = 0.0f;
    int mProjection = 0;
    std::vector<Edge> mEdges;
    KvVector3 mMin;
    KvVector3 mMax;
    // The first two corners' (x, y), the one with the smaller y first.
    KvVector2 mLow;
    KvVector2 mHigh;
};
