/*
 * Turns steep collision triangles into wall segments in three stages that must run in order.
 * AddFace makes a small polygon of a triangle and at once merges it with stored polygons that lie
 * in the same plane, have the same mesh flags and share an edge. BuildStrips then drops needless
 * corners from the outlines and cuts them into upright strips, and EmitWalls appends the strips to
 * the caller's array as walls. Merging relies on a stamp that is raised before an attempt to mark
 * edges, so marks left by earlier attempts never need clearing.
 */
#include "world/scene/wall_polygon_builder.h"

#include <algorithm>
#include <cmath>

#include "world/primitives/geometry_2d.h"
#include "world/rooms/room_object_lists.h"
#include "world/scene/sim_settings.h"

namespace {

// Neighbouring triangles of a map share their corner vertices exactly, so shared edges and
// corners are found by near-exact comparison.
constexpr float kWallPointTolerance = 1e-6f;

bool WallPointsMeet(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= kWallPointTolerance && std::fabs(a.y - b.y) <= kWallPointTolerance &&
           std::fabs(a.z - b.z) <= kWallPointTolerance;
}

// Much coarser than the merge tolerance, because it judges strip corners that have been rotated
// into the wall's frame and back.
bool WallCornersDiffer(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) > 0.0005f || std::fabs(a.y - b.y) > 0.0005f || std::fabs(a.z - b.z) > 0.0005f;
}

KvVector3 RotatedWallPoint(const KvQuaternion& rotation, const KvVector3& p) {
    KvVector3 out;
    rotation.RotateVector(out, p);
    return out;
}

} // namespace

// End points and differences must change together, or ZAt would read a stale slope. The merge mark
// is left as it was.
void KvWallEdge::Set(const KvVector3& start, const KvVector3& end) {
    mStart = start;
    mEnd = end;
    mDx = end.x - start.x;
    mX0 = start.x;
    mDy = end.y - start.y;
    mY0 = start.y;
    mDz = end.z - start.z;
    mZ0 = start.z;
}

void KvWallEdge::Transform(const KvQuaternion& rotation) {
    Set(RotatedWallPoint(rotation, mStart), RotatedWallPoint(rotation, mEnd));
}

// An upright edge has no single height, so its higher end is given. Otherwise t is the fraction
// along the edge: from (0, 0, 0) to (0, 4, 2) at y 1, t is 0.25 and the height 0.5. It is not
// clamped, so a point beyond the ends gets an extrapolated height.
float KvWallEdge::ZAt(float x, float y) const {
    if (mDx == 0.0f && mDy == 0.0f) {
        return std::max(mStart.z, mEnd.z);
    }
    const float t = std::fabs(mDx) <= 0.0001f ? (y - mY0) / mDy : (x - mX0) / mDx;
    return mZ0 + t * mDz;
}

// Testing points inside the interval keeps out edges that merely touch its border. For [0, 4] with
// margin 0.4 the points are 0.4 and 3.6: an edge over 0 to 4 passes, one over 4 to 6 does not.
// Reaching either point is enough.
bool KvWallEdge::SpansInterval(float y1, float y2, float margin) const {
    const float low = std::min(mStart.y, mEnd.y);
    const float high = std::max(mStart.y, mEnd.y);
    const float inner1 = y1 + margin;
    const float inner2 = y2 - margin;
    return (low <= inner1 && inner1 < high) || (low < inner2 && inner2 <= high);
}

// A missing face or corner, or a triangle with next to no area, leaves the default plane facing
// up.
KvWallPolygon::KvWallPolygon(const KvCollisionFace* face) {
    if (!face || !face->mVertices[0] || !face->mVertices[1] || !face->mVertices[2]) {
        return;
    }
    // Scaled up so that the cross product of small triangles stays clear of the cut-off.
    const KvVector3 v0 = *face->mVertices[0] * 100.0f;
    // Lengths grow by 100, so the squared length of the cross product grows by 10^8 before it
    // meets the 1e-6 cut-off.
    const KvVector3 v1 = *face->mVertices[1] * 100.0f;
    const KvVector3 v2 = *face->mVertices[2] * 100.0f;
    // The order of the factors sets the front: corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give a
    // normal along -z.
    KvVector3 n = KvVector3::Cross(v2 - v0, v1 - v0);
    const float lengthSquared = n.LengthSquared();
    if (lengthSquared <= 1e-6f) {
        return;
    }
    n = n * FastInvSqrt(lengthSquared);
    // The offset uses the unscaled corner, so the plane is in world units.
    mPlane = KvPlane(n.x, n.y, n.z, -KvVector3::Dot(n, *face->mVertices[0]));
}

bool KvWallPolygon::IsCoplanar(const KvWallPolygon& other) const {
    if (std::fabs(mPlane.d - other.mPlane.d) > 0.01f) {
        return false;
    }
    // Rounding can push the product of two unit normals just past 1, where acos gives NaN. Walls
    // back to back have a cosine near -1 and so never count as coplanar.
    const float cosine = std::clamp(KvVector3::Dot(mPlane.Normal(), other.mPlane.Normal()), -1.0f, 1.0f);
    return std::acos(cosine) <= 0.05f;
}

void KvWallPolygonBuilder::AddFace(const KvCollisionFace* face) {
    if (!face || !face->mPlane || !face->mVertices[0] || !face->mVertices[1] || !face->mVertices[2]) {
        return;
    }
    const KvVector3 normal = face->mPlane->Normal();
    if (std::fabs(normal.x) <= 1e-6f && std::fabs(normal.y) <= 1e-6f && std::fabs(normal.z) <= 1e-6f) {
        return;
    }
    auto polygon = std::make_unique<KvWallPolygon>(face);
    const KvCollisionMesh* mesh = face->GetMesh();
    polygon->mMeshFlags = mesh ? mesh->mFlags : 0;
    for (int k = 0; k < 3; ++k) {
        KvWallEdge edge;
        // The modulo closes the ring: 0 to 1, 1 to 2, 2 to 0.
        edge.Set(*face->mVertices[k], *face->mVertices[(k + 1) % 3]);
        polygon->AddEdge(edge);
    }
    // After a merge the outline has been copied into a stored polygon, and this one is dropped at
    // the end of the scope.
    if (!TryMerge(*polygon)) {
        mPolygons.push_back(std::move(polygon));
    }
}

// Compares the edges pairwise in both directions, since neighbours with the same winding run along
// their common edge in opposite ways. Both sides get the current stamp, which Merge then reads.
bool KvWallPolygonBuilder::MarkSharedEdges(KvWallPolygon& a, KvWallPolygon& b) const {
    bool found = false;
    for (KvWallEdge& ea : a.mEdges) {
        for (KvWallEdge& eb : b.mEdges) {
            const bool same = WallPointsMeet(ea.mStart, eb.mStart) && WallPointsMeet(ea.mEnd, eb.mEnd);
            const bool reversed = WallPointsMeet(ea.mStart, eb.mEnd) && WallPointsMeet(ea.mEnd, eb.mStart);
            if (same || reversed) {
                ea.mMark = mMergeStamp;
                eb.mMark = mMergeStamp;
                found = true;
            }
        }
    }
    return found;
}

// Takes a's edges up to the shared run, then b's unshared edges, then the rest of a. With a as PQ,
// QR, RP and b as PR, RS, SP, the shared edge is RP and the result is PQ, QR, RS, SP.
// MarkSharedEdges must have run under the same stamp. Without a marked edge in a, it returns false
// and leaves a unchanged.
bool KvWallPolygonBuilder::Merge(KvWallPolygon& a, const KvWallPolygon& b) const {
    const uint32_t stamp = mMergeStamp;
    const int32_t countA = a.mEdges.GetCount();
    const int32_t countB = b.mEdges.GetCount();
    // A shared edge vanishes from both rings, so two triangles with one in common leave 3 + 3 - 2
    // = 4 edges.
    KvArray<KvWallEdge> ring(std::max(countA + countB - 2, 3));
    int32_t i = 0;
    while (i < countA && a.mEdges[i].mMark != stamp) {
        ring.Add(a.mEdges[i++]);
    }
    if (i == countA) {
        return false;
    }
    while (i < countA && a.mEdges[i].mMark == stamp) {
        ++i;
    }
    // The rest of a continues from this point, so the part taken from b has to end here. That is
    // why b is entered at a marked edge touching it: the walk crosses the shared run first and
    // comes back round to this point.
    const KvVector3 runEnd = a.mEdges[i - 1].mEnd;
    int32_t start = -1;
    for (int32_t k = 0; k < countB && start < 0; ++k) {
        const KvWallEdge& edge = b.mEdges[k];
        if (edge.mMark == stamp &&
            (WallPointsMeet(edge.mStart, runEnd) || WallPointsMeet(edge.mEnd, runEnd))) {
            start = k;
        }
    }
    if (start >= 0) {
        int32_t k = start;
        int32_t steps = 0;
        // Counting steps ends the walk after one round even if the whole of b is shared.
        while (steps < countB && b.mEdges[k].mMark == stamp) {
            k = (k + 1) % countB;
            ++steps;
        }
        while (steps < countB && b.mEdges[k].mMark != stamp) {
            ring.Add(b.mEdges[k]);
            k = (k + 1) % countB;
            ++steps;
        }
    }
    for (; i < countA; ++i) {
        // A shared run that wraps past index 0 has its other part at the end of a, and it must be
        // left out too.
        if (a.mEdges[i].mMark != stamp) {
            ring.Add(a.mEdges[i]);
        }
    }
    a.ReplaceEdges(ring);
    return true;
}

bool KvWallPolygonBuilder::TryMerge(KvWallPolygon& polygon) {
    for (const std::unique_ptr<KvWallPolygon>& candidate : mPolygons) {
        ++mMergeStamp;
        if (candidate->mMeshFlags == polygon.mMeshFlags && candidate->IsCoplanar(polygon) &&
            MarkSharedEdges(*candidate, polygon) && Merge(*candidate, polygon)) {
            // Cascade may erase from mPolygons, which invalidates this loop's iterators, so the
            // function has to return straight after it. The polygon itself lives on the heap and
            // does not move.
            Cascade(*candidate);
            return true;
        }
    }
    return false;
}

// A grown outline can touch polygons it did not reach before, so passes repeat until one merges
// nothing. It ends because a merge removes one polygon from the list.
void KvWallPolygonBuilder::Cascade(KvWallPolygon& target) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t r = 0; r < mPolygons.size();) {
            KvWallPolygon& other = *mPolygons[r];
            if (&other == &target) {
                ++r;
                continue;
            }
            ++mMergeStamp;
            if (other.mMeshFlags == target.mMeshFlags && target.IsCoplanar(other) &&
                MarkSharedEdges(target, other) && Merge(target, other)) {
                // The next polygon slides into slot r, so r stays where it is.
                mPolygons.erase(mPolygons.begin() + static_cast<std::ptrdiff_t>(r));
                merged = true;
            } else {
                ++r;
            }
        }
    }
}

// Joins edges that continue in a straight line, since a leftover corner would cut the wall into
// more strips than needed.
void KvWallPolygonBuilder::CleanRing(KvWallPolygon& polygon) const {
    const int32_t count = polygon.mEdges.GetCount();
    if (count <= 3) {
        return;
    }
    KvArray<KvWallEdge> ring(3);
    ring.Add(polygon.mEdges[0]);
    bool changed = false;
    for (int32_t k = 1; k < count; ++k) {
        const KvWallEdge& edge = polygon.mEdges[k];
        KvWallEdge& last = ring[ring.GetCount() - 1];
        if (WallPointsMeet(last.mEnd, edge.mStart) && Collinear(last.mStart, last.mEnd, edge.mEnd)) {
            last.Set(last.mStart, edge.mEnd);
            changed = true;
        } else {
            ring.Add(edge);
        }
    }
    const int32_t kept = ring.GetCount();
    // The ring may begin in the middle of a straight side, so the last edge is also tried against
    // the first. The first takes over its start before the last is cut off.
    if (kept > 1) {
        KvWallEdge& first = ring[0];
        const KvWallEdge& last = ring[kept - 1];
        if (WallPointsMeet(last.mEnd, first.mStart) && Collinear(last.mStart, last.mEnd, first.mEnd)) {
            first.Set(last.mStart, first.mEnd);
            ring.SetSize(kept - 1);
            changed = true;
        }
    }
    if (changed) {
        polygon.ReplaceEdges(ring);
    }
}

void KvWallPolygonBuilder::AddStrips(const KvWallPolygon& polygon) {
    const KvVector3 normal = polygon.mPlane.Normal();
    KvVector3 flat(normal.x, normal.y, 0.0f);
    // A level face has no horizontal heading to turn by. The negated test also turns away NaN.
    if (!(flat.LengthSquared() > 0.0f)) {
        return;
    }
    flat.Normalize();
    // Into the wall's own frame: the wall along y, z up, its face towards x.
    const KvQuaternion toX(flat, KvVector3(1.0f, 0.0f, 0.0f));
    // The first turn brings the heading to x, this one takes out the lean. A single turn from the
    // normal to x could also roll the wall, and heights would no longer run along z.
    const KvQuaternion upright(RotatedWallPoint(toX, normal), KvSimSettings::Get().mXAxis);
    KvQuaternion rotation;
    QuaternionMultiply(rotation, upright, toX);
    const KvQuaternion back = rotation.Conjugate();

    std::vector<KvWallEdge> edges(polygon.mEdges.begin(), polygon.mEdges.end());
    std::vector<KvVector3> corners;
    for (KvWallEdge& edge : edges) {
        edge.Transform(rotation);
        for (const KvVector3* point : {&edge.mStart, &edge.mEnd}) {
            // Only exact repeats are dropped; corners that differ by rounding stay and are passed
            // over below as intervals of 0.001 or less.
            const bool known = std::any_of(corners.begin(), corners.end(),
                                           [&](const KvVector3& corner) { return corner.y == point->y; });
            if (!known) {
                corners.push_back(*point);
            }
        }
    }
    std::stable_sort(corners.begin(), corners.end(),
                     [](const KvVector3& a, const KvVector3& b) { return a.y < b.y; });
    std::vector<const KvWallEdge*> spanning;
    for (size_t c = 0; c + 1 < corners.size(); ++c) {
        const KvVector3& p1 = corners[c];
        const KvVector3& p2 = corners[c + 1];
        if (!(p2.y - p1.y > 0.001f)) {
            continue;
        }
        const float margin = (p2.y - p1.y) * 0.1f;
        spanning.clear();
        for (const KvWallEdge& edge : edges) {
            if (std::fabs(edge.mEnd.y - edge.mStart.y) > 0.01f && edge.SpansInterval(p1.y, p2.y, margin)) {
                spanning.push_back(&edge);
            }
        }
        // Ordered by the height of their middles, the edges pair up from below as bottom and top
        // of solid wall. Across a window with edges at 0, 1, 2 and 3 the pairs are 0 to 1 and 2 to
        // 3, and the opening stays free.
        std::stable_sort(spanning.begin(), spanning.end(), [](const KvWallEdge* a, const KvWallEdge* b) {
            return a->mStart.z + a->mDz * 0.5f < b->mStart.z + b->mDz * 0.5f;
        });
        // A closed outline is entered and left in turn, so an odd count has no valid pairing.
        if (spanning.empty() || spanning.size() % 2 != 0) {
            continue;
        }
        for (size_t s = 0; s < spanning.size(); s += 2) {
            const KvWallEdge& lower = *spanning[s];
            const KvWallEdge& upper = *spanning[s + 1];
            KvWallStrip strip;
            strip.mPlane = polygon.mPlane;
            strip.mMeshFlags = polygon.mMeshFlags;
            const KvVector3 local[4] = {
                KvVector3(p1.x, p1.y, lower.ZAt(p1.x, p1.y)), KvVector3(p1.x, p1.y, upper.ZAt(p1.x, p1.y)),
                KvVector3(p2.x, p2.y, upper.ZAt(p2.x, p2.y)), KvVector3(p2.x, p2.y, lower.ZAt(p2.x, p2.y))};
            for (int n = 0; n < 4; ++n) {
                strip.mCorners[n] = RotatedWallPoint(back, local[n]);
            }
            const KvVector3* k = strip.mCorners;
            // Two corners may coincide, as where a triangle's edges meet in a point. A strip goes
            // when either of its first two corners matches more than one other.
            const int fromFirst =
                WallCornersDiffer(k[1], k[0]) + WallCornersDiffer(k[2], k[0]) + WallCornersDiffer(k[3], k[0]);
            const int fromSecond =
                WallCornersDiffer(k[0], k[1]) + WallCornersDiffer(k[2], k[1]) + WallCornersDiffer(k[3], k[1]);
            if (fromFirst >= 2 && fromSecond >= 2) {
                mStrips.push_back(strip);
            }
        }
    }
}

// Add the faces before this: straightened edges are longer and no longer match the edge of a
// neighbouring triangle.
void KvWallPolygonBuilder::BuildStrips() {
    mStrips.clear();
    for (const std::unique_ptr<KvWallPolygon>& polygon : mPolygons) {
        CleanRing(*polygon);
        AddStrips(*polygon);
    }
}

// Appends without clearing, so walls already in the array count towards the limit. Strips beyond
// it are left out.
void KvWallPolygonBuilder::EmitWalls(KvArray<KvWallSegment>& walls) const {
    for (const KvWallStrip& strip : mStrips) {
        // Levels index walls with 16 bits.
        if (walls.GetCount() >= kMaxRoomObjects) {
            return;
        }
        KvWallSegment wall;
        wall.mPlane = strip.mPlane;
        wall.mFootprint.mFacing = strip.mPlane.Normal();
        wall.mFlags = static_cast<uint16_t>(strip.mMeshFlags & 0xFFFF);
        wall.mFootprint.SetFromStrip(strip.mCorners);
        wall.ComputeLine();
        if (walls.Add(wall) < 0) {
            return;
        }
    }
}
