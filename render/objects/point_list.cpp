/*
 * Turns sized, rotated points into triangles that face the view, rebuilt on the processor from the
 * host's current view directions. The owner sets the point count, fills the points and sets the
 * live count; building and uploading then stop at the live points. Each point takes 72 bytes in
 * the device copy and 80 in a stream. Changing the point count, reading and copying release the
 * device resources, because the copy is sized for the old points.
 */
#include "render/objects/point_list.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"

KvDeviceBinding KvPointList::sDeviceBinding("KvPointList");

namespace {

// Fills 24 bytes: the position at 0, the colour at 12, the texture coordinates at 16 and 20.
void PutPointVertex(uint8_t* at, const KvVector3& position, uint32_t argb, float u, float v) {
    const float head[3] = {position.x, position.y, position.z};
    std::memcpy(at, head, 12);
    std::memcpy(at + 12, &argb, 4);
    std::memcpy(at + 16, &u, 4);
    std::memcpy(at + 20, &v, 4);
}

KvVector3 PointUnit(const KvVector3& v) {
    return v * FastInvSqrt(v.LengthSquared());
}

} // namespace

void KvPointRecord::Read(KvBinaryReader& in) {
    // The four floats take the last 16 of the 80 bytes, after 64 for the vertex. Write must keep
    // the same order.
    mVertex.Read(in);
    mSize = in.ReadF32();
    mSpare = in.ReadF32();
    mCosine = in.ReadF32();
    mSine = in.ReadF32();
}

void KvPointRecord::Write(KvBinaryWriter& out) const {
    mVertex.Write(out);
    out.WriteF32(mSize);
    out.WriteF32(mSpare);
    out.WriteF32(mCosine);
    out.WriteF32(mSine);
}

KvPointList::KvPointList() : KvColorDrawableOf(Space::kWorld) {
    mTypeCode = kTypeCode;
    mKind = 1;
}

KvPointList::~KvPointList() {
    // Takes the list off the dynamic objects before it goes, so that no pointer to it is left
    // there.
    UnregisterDynamic(this);
    ReleaseDeviceResources();
}

void KvPointList::SetPointCount(uint32_t n) {
    mPoints.resize(n);
    mPointCount = n;
    mLiveCount = std::min(mLiveCount, n);
    // The device copy was sized for the old count.
    ReleaseDeviceResources();
}

void KvPointList::SetLiveCount(uint32_t n) {
    // The cut uses the current point count, so SetPointCount has to come first: on a new list any
    // live count becomes 0.
    mLiveCount = std::min(n, mPointCount);
    mGeometryDirty = 1;
}

KvBoundingBox& KvPointList::GetBoundingBox(KvBoundingBox& box) const {
    box.Reset();
    // All points count here, live or not.
    for (const KvPointRecord& p : mPoints) {
        box.ExtendByPoint(p.mVertex.mPosition);
    }
    return box;
}

void KvPointList::BuildVertices() {
    KvVector3 d;
    KvVector3 u;
    gIKvFlatDrawHost->GetViewDirections(&d, &u);
    // n is at right angles to the view direction and u; e and f lean from u towards -n and n. The
    // corners of a point lie along -u, e and f.
    const KvVector3 n = PointUnit(KvVector3::Cross(d, u));
    const KvVector3 e = PointUnit(u - n);
    const KvVector3 f = PointUnit(u + n);
    if (mDeviceVertices.size() != size_t{mPointCount} * kBytesPerPoint) {
        mDeviceVertices.assign(size_t{mPointCount} * kBytesPerPoint, 0);
    }
    // Bytes behind the live points keep what they held before, which does no harm because
    // LiveBytes ends the upload ahead of them.
    const uint32_t live = std::min<uint32_t>(mLiveCount, static_cast<uint32_t>(mPoints.size()));
    for (uint32_t i = 0; i < live; ++i) {
        const KvPointRecord& p = mPoints[i];
        const KvVector3& at = p.mVertex.mPosition;
        const float r = 2.0f * p.mSize;
        const float c = p.mCosine;
        const float t = p.mSine;
        const uint32_t argb = GetPackedColor(i);
        uint8_t* out = mDeviceVertices.data() + size_t{i} * kBytesPerPoint;
        // The rotation turns the texture coordinates and leaves the corners in place. Size 0.5
        // gives r = 1; with cosine 1 and sine 0 the coordinates are (0.5, -0.5), (-0.5, 1.5) and
        // (1.5, 1.5).
        PutPointVertex(out, at - u * r, argb, 0.5f + t, 0.5f - c);
        PutPointVertex(out + 24, at + e * r, argb, 0.5f - c - t, 0.5f + c - t);
        PutPointVertex(out + 48, at + f * r, argb, 0.5f + c - t, 0.5f + c + t);
    }
}

uint32_t KvPointList::LiveBytes() const {
    // With 10 of 100 points live this is 720 bytes.
    return std::min<uint32_t>(mLiveCount, mPointCount) * kBytesPerPoint;
}

void KvPointList::CreateBuffers() {
    CreateLiveBuffers(mPointCount * KvPointRecord::kStreamBytes, LiveBytes());
}

void KvPointList::RefillBuffers() {
    // The corners depend on the view directions, so they are computed again before each upload.
    BuildVertices();
    UploadVertices(LiveBytes());
}

void KvPointList::DrawDirect(KvCamera* /*camera*/, uint32_t category) {
    // The points carry no material: they draw in the state the walk has pushed to here, not in
    // the layers the last mesh drawn applied.
    gKvRenderStateDefaults.ApplyChanged(gKvRenderStateDefaults.mCurrent);
    gIKvFlatDrawHost->DrawPointList(*this, static_cast<int32_t>(category));
}

void KvPointList::MakeEmpty() {
    ReleaseDeviceResources();
    mPoints.clear();
    mPointCount = 0;
    mLiveCount = 0;
}

bool KvPointList::Read(KvBinaryReader& in) {
    const bool baseOk = KvPrimitiveObject::Read(in);
    MakeEmpty();
    uint32_t count = 0;
    // The count is checked against 80 bytes a point before the resize, so a damaged count cannot
    // ask for a huge array.
    if (!KvReadStreamCount(in, "KvPointList", "point", kMaxStreamCount, KvPointRecord::kStreamBytes, count)) {
        return false;
    }
    mPoints.resize(count);
    for (KvPointRecord& p : mPoints) {
        p.Read(in);
    }
    mPointCount = count;
    const size_t liveAt = in.Position();
    const uint32_t live = in.ReadU32();
    mRadiusMargin = in.ReadF32();
    // One check after the loop covers the points, the live count and the margin; a short stream
    // leaves an empty list, not a half-filled one.
    if (!in.Ok()) {
        KvLog("KvPointList::Read: ", in.Source(), ": the list ends early at offset ", in.Position());
        MakeEmpty();
        return false;
    }
    if (live > count) {
        KvLog("KvPointList::Read: ", in.Source(), ": live count ", live, " at offset ", liveAt,
              " is more than the ", count, " points; cut to them");
    }
    // Too high a live count is logged but does not fail the read: 12 for 10 points becomes 10.
    mLiveCount = std::min(live, count);
    mGeometryDirty = 1;
    return baseOk;
}

bool KvPointList::Write(KvBinaryWriter& out) const {
    KvPrimitiveObject::Write(out);
    out.WriteU32(static_cast<uint32_t>(mPoints.size()));
    for (const KvPointRecord& p : mPoints) {
        p.Write(out);
    }
    out.WriteU32(mLiveCount);
    out.WriteF32(mRadiusMargin);
    return true;
}

void KvPointList::CopyFrom(const KvPointList& source) {
    // Without this return MakeEmpty would clear the points about to be copied.
    if (&source == this) {
        return;
    }
    KvPrimitiveObject::CopyFrom(source);
    MakeEmpty();
    mPoints = source.mPoints;
    mPointCount = static_cast<uint32_t>(mPoints.size());
    mLiveCount = std::min(source.mLiveCount, mPointCount);
    mRadiusMargin = source.mRadiusMargin;
}

std::unique_ptr<KvPointList> KvPointList::Clone() const {
    auto copy = std::make_unique<KvPointList>();
    copy->CopyFrom(*this);
    return copy;
}
