#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

// A place to take cover: a round obstacle (spread > 0) covers from every side, a directional
// point only from threats between its two edges.
class KvCoverPoint {
public:
    static constexpr size_t kStoredSize = 35;

    bool Protects(const KvVector2& threat) const;

    // Stored as position, edges, spread, excluded, state, directional: not the field order.
    void Write(KvBinaryWriter& out) const;
    void Read(KvBinaryReader& in);

    KvVector3 mPosition;
    float mSpread = 0.0f;
    KvVector2 mFirstEdge;
    KvVector2 mSecondEdge;
    uint8_t mState = 0;
    uint8_t mExcluded = 0;
    uint8_t mDirectional = 0;
};
