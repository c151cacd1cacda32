/*
 * Streams a position key and turns a whole track into cubic segments. Prepare gathers the
 * positions through GetValue, derives one tangent per key from its neighbours, then stores in each
 * key the polynomial leading to the next one. Evaluate reads only those coefficients, so Prepare
 * has to run again after a position or weight changes. Tangents and coefficients are not streamed.
 */
#include "animation/keys/tcb_position_key.h"

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

bool TcbPositionKey::Read(KvBinaryReader& in) {
    AnimationKey::Read(in);
    ReadVector3(in, position);
    tension = in.ReadF32();
    continuity = in.ReadF32();
    bias = in.ReadF32();
    return in.Ok();
}

bool TcbPositionKey::Write(KvBinaryWriter& out) const {
    AnimationKey::Write(out);
    WriteVector3(out, position);
    out.WriteF32(tension);
    out.WriteF32(continuity);
    out.WriteF32(bias);
    return true;
}

bool TcbPositionKey::Prepare(uint32_t count, AnimationKey* const* keys, float& start, float& end) {
    if (count == 0) {
        return false;
    }
    start = keys[0]->keyTime;
    end = keys[count - 1]->keyTime;
    // A lone key has no neighbour to mirror: points[1] below would lie outside the array.
    if (count == 1) {
        return true;
    }
    std::vector<KvVector3> points(count);
    for (uint32_t i = 0; i < count; ++i) {
        keys[i]->GetValue(points[i]);
    }
    std::vector<KvVector3> tangents(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The ends mirror their one neighbour.
        const KvVector3 previous = i > 0 ? points[i - 1] : points[0] * 2.0f - points[1];
        const KvVector3 next = i + 1 < count ? points[i + 1] : points[count - 1] * 2.0f - points[count - 2];
        auto* key = dynamic_cast<TcbPositionKey*>(keys[i]);
        const float t = key ? key->tension : 0.0f;
        const float c = key ? key->continuity : 0.0f;
        const float b = key ? key->bias : 0.0f;
        // With all three weights at 0 both factors are 0.5: x values 0, 1, 3 give the middle key
        // 0.5 * 1 + 0.5 * 2 = 1.5. Tension 1 makes both 0 and flattens the tangent. Key times play
        // no part.
        const float incoming = 0.5f * (1.0f - t) * (1.0f + c) * (1.0f + b);
        const float outgoing = 0.5f * (1.0f - t) * (1.0f - c) * (1.0f - b);
        tangents[i] = (points[i] - previous) * incoming + (next - points[i]) * outgoing;
        if (key) {
            key->tangent = tangents[i];
        }
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        auto* key = dynamic_cast<TcbPositionKey*>(keys[i]);
        if (!key) {
            continue;
        }
        const KvVector3& p0 = points[i];
        const KvVector3& p1 = points[i + 1];
        const KvVector3& t0 = tangents[i];
        const KvVector3& t1 = tangents[i + 1];
        // The four coefficients sum to p1 at s = 1, where the slope 3A + 2B + C comes to t1, so
        // neighbouring segments meet with the same tangent.
        key->coeffA = (p0 - p1) * 2.0f + t0 + t1;
        key->coeffB = (p1 - p0) * 3.0f - t0 * 2.0f - t1;
        key->coeffC = t0;
        key->coeffD = p0;
    }
    return true;
}

void TcbPositionKey::Evaluate(KvVector3& out, float s) const {
    out = KvVector3(((coeffA.x * s + coeffB.x) * s + coeffC.x) * s + coeffD.x,
                    ((coeffA.y * s + coeffB.y) * s + coeffC.y) * s + coeffD.y,
                    ((coeffA.z * s + coeffB.z) * s + coeffC.z) * s + coeffD.z);
}
