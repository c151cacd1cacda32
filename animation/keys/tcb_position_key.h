#pragma once

#include "animation/keys/animation_key.h"

// A position key with tension, continuity and bias; the segment from this key to the next is
// a cubic Hermite polynomial whose coefficients Prepare computes for the whole track.
class TcbPositionKey : public AnimationKey {
public:
    TcbPositionKey() : AnimationKey(kKindTcbPosition) {}

    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // Reports the track's span and fills every key's tangent and segment coefficients. Keys of
    // other kinds in the track count as plain points with tension, continuity and bias 0.
    bool Prepare(uint32_t count, AnimationKey* const* keys, float& start, float& end);
    // The segment's point at s in [0, 1].
    void Evaluate(KvVector3& out, float s) const;

    bool GetTimeRange(uint32_t count, AnimationKey* const* keys, float& first, float& last) override {
        return Prepare(count, keys, first, last);
    }
    using AnimationKey::Interpolate;
    void Interpolate(KvVector3& out, float t, const AnimationKey& next) const override {
        (void)next;
        Evaluate(out, t);
    }
    using AnimationKey::GetValue;
    void GetValue(KvVector3& out) const override { out = position; }

    KvVector3 position;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    KvVector3 coeffA;
    KvVector3 coeffB;
    KvVector3 coeffC;
    KvVector3 coeffD;
    KvVector3 tangent;
};
