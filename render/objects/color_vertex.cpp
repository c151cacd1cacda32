/*
 * Moves the vertex records of the flat drawables between memory and a binary stream, and works out
 * a bounding sphere over a set of positions. KvReadColorVertices has KvReadStreamCount check the
 * announced count against the bytes left, then sizes the array and lets each record read itself.
 * KvReadVertexRef turns a streamed index into a pointer into that array, so it has to run after
 * the vertices are read, and the array must not be resized while such pointers are in use. The
 * global draw host starts out as the null host.
 */
#include "render/objects/color_vertex.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

IKvFlatDrawHost* gIKvFlatDrawHost = &KvNullFlatDrawHost::Instance();

KvNullFlatDrawHost& KvNullFlatDrawHost::Instance() {
    static KvNullFlatDrawHost host;
    return host;
}

void KvNullFlatDrawHost::GetViewValues(float values[5]) const {
    for (int i = 0; i < 5; ++i) {
        values[i] = 0.0f;
    }
}

void KvNullFlatDrawHost::GetViewDirections(KvVector3* direction, KvVector3* up) const {
    *direction = KvVector3(1.0f, 0.0f, 0.0f);
    *up = KvVector3(0.0f, 1.0f, 0.0f);
}

// The order of the fields is the stream format: texture coordinates at byte 0, colour at 16,
// normal at 32, packed colour at 44, index at 48 and position at 52, 64 bytes in all. Nothing here
// looks at the reader's state, so that is left to the caller.
void KvColorVertex::Read(KvBinaryReader& in) {
    for (auto& set : mTexCoords) {
        set[0] = in.ReadF32();
        set[1] = in.ReadF32();
    }
    mColor.r = in.ReadF32();
    mColor.g = in.ReadF32();
    mColor.b = in.ReadF32();
    mColor.a = in.ReadF32();
    mNormal.x = in.ReadF32();
    mNormal.y = in.ReadF32();
    mNormal.z = in.ReadF32();
    mPackedColor = in.ReadU32();
    mVertexIndex = in.ReadU32();
    mPosition.x = in.ReadF32();
    mPosition.y = in.ReadF32();
    mPosition.z = in.ReadF32();
}

// Must keep the same field order as Read and kStreamBytes in step with it.
void KvColorVertex::Write(KvBinaryWriter& out) const {
    for (const auto& set : mTexCoords) {
        out.WriteF32(set[0]);
        out.WriteF32(set[1]);
    }
    out.WriteF32(mColor.r);
    out.WriteF32(mColor.g);
    out.WriteF32(mColor.b);
    out.WriteF32(mColor.a);
    out.WriteF32(mNormal.x);
    out.WriteF32(mNormal.y);
    out.WriteF32(mNormal.z);
    out.WriteU32(mPackedColor);
    out.WriteU32(mVertexIndex);
    out.WriteF32(mPosition.x);
    out.WriteF32(mPosition.y);
    out.WriteF32(mPosition.z);
}

KvSphere KvBoundingSphereOf(const std::vector<KvVector3>& positions, float margin) {
    if (positions.empty()) {
        return KvSphere(KvVector3(), 0.0f);
    }
    constexpr float kBig = 3.4028235e38f;
    const KvVector3* lo[3] = {};
    const KvVector3* hi[3] = {};
    float loValue[3] = {kBig, kBig, kBig};
    float hiValue[3] = {-kBig, -kBig, -kBig};
    for (const KvVector3& p : positions) {
        const float axes[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            // The whole point is remembered, not just its coordinate, because the width of an axis
            // is measured below as the full distance between its two extreme points.
            if (axes[a] < loValue[a]) {
                loValue[a] = axes[a];
                lo[a] = &p;
            }
            if (axes[a] > hiValue[a]) {
                hiValue[a] = axes[a];
                hi[a] = &p;
            }
        }
    }
    int widest = 0;
    // Below any squared length, so a pair at distance 0, such as a single position, is still
    // taken.
    float widestSq = -1.0f;
    for (int a = 0; a < 3; ++a) {
        // A NaN coordinate leaves an axis without extremes.
        if (!lo[a] || !hi[a]) {
            continue;
        }
        const float d = (*hi[a] - *lo[a]).LengthSquared();
        if (d > widestSq) {
            widestSq = d;
            widest = a;
        }
    }
    if (!lo[widest] || !hi[widest]) {
        return KvSphere(positions.front(), margin);
    }
    KvVector3 centre = 0.5f * (*lo[widest] + *hi[widest]);
    float radius = 0.5f * FastSqrt(widestSq);
    // A point outside pulls the sphere just far enough to touch it while the opposite side stays
    // put. With centre 0, radius 1 and a point at x = 3, d is 3, the new radius 2 and the new
    // centre 1, so the sphere spans -1 to 3. The division holds because d is above a radius that
    // is not negative.
    for (const KvVector3& p : positions) {
        const float dSq = (p - centre).LengthSquared();
        if (dSq > radius * radius) {
            const float d = FastSqrt(dSq);
            const float newRadius = (d + radius) / 2.0f;
            centre = (1.0f / d) * (newRadius * centre + (d - newRadius) * p);
            radius = newRadius;
        }
    }
    return KvSphere(centre, radius + margin);
}

bool KvReadStreamCount(KvBinaryReader& in, const char* who, const char* what, uint32_t maxCount,
                       uint32_t bytesEach, uint32_t& count) {
    count = in.ReadU32();
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing. With 200 bytes left and 64 bytes each, 3 items pass and 4 fail. bytesEach must
    // not be 0.
    if (!in.Ok() || count > maxCount || count > in.Remaining() / bytesEach) {
        KvLog(who, "::Read: ", in.Source(), ": ", what, " count ", count, " at offset ", in.Position(),
              " is more than the ", in.Remaining(), " bytes left");
        return false;
    }
    return true;
}

bool KvReadColorVertices(KvBinaryReader& in, const char* who, uint32_t maxCount,
                         std::vector<KvColorVertex>& vertices) {
    uint32_t count = 0;
    if (!KvReadStreamCount(in, who, "vertex", maxCount, KvColorVertex::kStreamBytes, count)) {
        return false;
    }
    vertices.resize(count);
    for (KvColorVertex& v : vertices) {
        v.Read(in);
    }
    return true;
}

bool KvReadVertexRef(KvBinaryReader& in, const char* who, const char* role, const char* item, uint32_t n,
                     std::vector<KvColorVertex>& vertices, KvColorVertex*& ref) {
    // Taken before the read, so the log names where the index itself stands.
    const size_t at = in.Position();
    const uint32_t index = in.ReadU32();
    if (index >= vertices.size()) {
        KvLog(who, "::Read: ", in.Source(), ": ", role, " vertex ", index, " of ", item, " ", n,
              " at offset ", at, " is past the ", vertices.size(), " vertices");
        return false;
    }
    ref = &vertices[index];
    return true;
}
