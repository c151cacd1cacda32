/*
 * Tells whether a cover point shields against a threat in the xy plane, and stores and restores
 * the point.
 */
#include "world/primitives/cover_point.h"

bool KvCoverPoint::Protects(const KvVector2& threat) const {
    if (mSpread > 0.0f) {
        return true;
    }
    const KvVector2 d = threat - KvVector2(mPosition.x, mPosition.y);
    // With edges (0, 1) and (1, 0), an offset of (3, 3) gives cross products -3 and 3, so it is
    // covered.
    return mFirstEdge.CrossSign(d) < 0 && mSecondEdge.CrossSign(d) > 0;
}

void KvCoverPoint::Write(KvBinaryWriter& out) const {
    WriteVector3(out, mPosition);
    WriteVector2(out, mFirstEdge);
    WriteVector2(out, mSecondEdge);
    out.WriteF32(mSpread);
    out.WriteU8(mExcluded);
    out.WriteU8(mState);
    out.WriteU8(mDirectional);
}

void KvCoverPoint::Read(KvBinaryReader& in) {
    ReadVector3(in, mPosition);
    ReadVector2(in, mFirstEdge);
    ReadVector2(in, mSecondEdge);
    mSpread = in.ReadF32();
    mExcluded = in.ReadU8();
    mState = in.ReadU8();
    mDirectional = in.ReadU8();
}
