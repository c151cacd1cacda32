/*
 * Cracks a pane of glass into triangular shards, then drops, bounces and fades them. Create finds
 * the pane's outline, fans it around one point and cuts the fan up through SplitTriangle and
 * EmitShard. Update follows the owning node, widens the holes and hands loose shards to
 * MoveFallingShard; Draw copies shard i into mesh triangle i. Shard centres and velocities are in
 * world space, while outline corners and each impact's local point stay in the pane's own space,
 * so a moved pane can be placed again. Write and Read must keep the same field order, and the
 * OruEffectsMgr functions make cracks and find them by object id.
 */
#include "effects/manager/glass_crack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "effects/catalogue/effect_instance.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/maths/segment.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kCrackPi = 3.14159265f;
constexpr float kCrackTwoPi = 2.0f * kCrackPi;
const KvVector3 kCrackUp(0.0f, 0.0f, 1.0f);
const KvVector3 kCrackForward(1.0f, 0.0f, 0.0f);
const KvVector3 kCrackGravity(0.0f, 0.0f, -9.8f);
// Squared radius of the hole used when a caller passes a radius of 0: 0.12 * 0.12 = 0.0144. It is
// compared with LengthSquared, so no square root is needed per shard.
constexpr float kCrackDefaultHole2 = 0.0144f;
// Also squared: a new hit within about 0.28 of an earlier one, measured in the pane's own space,
// counts as the same hit.
constexpr float kCrackSameHit2 = 0.08f;
constexpr float kCrackTestInterval = 0.15f;
constexpr float kCrackFadeLength = 5.0f;
constexpr float kCrackShatterDelay = 1.0f;
constexpr float kCrackHoleGrowth = 2.0f;
// Squared as well, 0.95 * 0.95: a shard that leaves a bounce at this speed or slower comes to
// rest.
constexpr float kCrackLandSpeed2 = 0.9025f;
// Stands for "no room" in the saved game too. As it is above any possible room count,
// CrackRoomByIndex turns it back into null.
constexpr uint32_t kCrackNoRoom = 0xFFFFFFFFu;

KvVector3 CrackTurn(const KvMatrix33& m, const KvVector3& v) {
    KvVector3 out;
    return Matrix33TimesVector3(out, m, v);
}

KvMatrix33 CrackTransposedRotation(const KvQuaternion& q) {
    KvMatrix33 m;
    m.SetFromQuaternion(q);
    return m.Transpose();
}

// out = m / s, element by element.
void DivideMatrix33(KvMatrix33& out, const KvMatrix33& m, float s) {
    // The divisor must not be zero. EmitShard passes the determinant of a rotation, which is 1
    // apart from rounding.
    const float inverse = 1.0f / s;
    for (int i = 0; i < 9; ++i) {
        out.m[i] = m.m[i] * inverse;
    }
}

int32_t CrackParticleDetail() {
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    return options ? options->mParticleDetail : 1;
}

float CrackNow() {
    // Without a clock the time stays at 0, so a crack made in that state has age 0 and does not
    // expire.
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

uint32_t CrackRoomIndex(const KvWorldRoom* room) {
    return room && room->mIndex >= 0 ? static_cast<uint32_t>(room->mIndex) : kCrackNoRoom;
}

KvWorldRoom* CrackRoomByIndex(uint32_t index) {
    if (!gKvWorldScene || index >= static_cast<uint32_t>(gKvWorldScene->GetRoomCount())) {
        return nullptr;
    }
    return gKvWorldScene->mRooms[static_cast<int32_t>(index)];
}

// The simulation's room that the world room draws.
KvSimRoom* CrackSimRoomOf(const KvWorldRoom* room) {
    if (!room || !gKvSimScene) {
        return nullptr;
    }
    for (KvSimRoom* simRoom : gKvSimScene->mRooms) {
        if (simRoom && simRoom->mRenderRoom == room) {
            return simRoom;
        }
    }
    return nullptr;
}

// The world scene's room that is this render room; none when the room is not the scene's.
KvWorldRoom* CrackWorldRoomOf(const KvRenderRoom* room) {
    // Looks the address up in the scene's own list instead of casting down, so a render room from
    // elsewhere gives null and not a bad pointer. A null room or a missing scene ends the loop
    // before its first pass.
    for (int32_t i = 0; room && gKvWorldScene && i < gKvWorldScene->GetRoomCount(); ++i) {
        if (static_cast<const KvRenderRoom*>(gKvWorldScene->mRooms[i]) == room) {
            return gKvWorldScene->mRooms[i];
        }
    }
    return nullptr;
}

// Rays report rooms by simulation id, but shards keep world rooms. The way back goes from the id
// to the simulation room, to its render room, to the scene's room; a miss at any step gives null.
KvWorldRoom* CrackWorldRoomOfSimId(uint32_t id) {
    if (!gKvSimScene) {
        return nullptr;
    }
    for (KvSimRoom* simRoom : gKvSimScene->mRooms) {
        if (simRoom && simRoom->mId == id) {
            return CrackWorldRoomOf(simRoom->mRenderRoom);
        }
    }
    return nullptr;
}

KvNode* CrackNodeOf(KvTransformObject* object) {
    return object && object->IsNode() ? static_cast<KvNode*>(object) : nullptr;
}

void CrackPlayHit(const KvNode* owner, const KvWorldRoom* room) {
    // The sound is played at the owner's position, so a crack without an owning node makes no
    // sound. The sound manager takes a 16 bit room index, with 0xFFFF for no room.
    if (owner) {
        const uint32_t index = CrackRoomIndex(room);
        gIOruSoundMgr->PlayOneShot("a_glasshit.wav", owner->GetWorldPosition(),
                                   index == kCrackNoRoom ? 0xFFFFu : static_cast<uint16_t>(index), 0.1f, 0);
    }
}

// A point's side of the line a x + b y + c = 0: on the line counts as not negative.
struct Line2D {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float normal[2] = {0.0f, 0.0f};
    float ends[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    Line2D(float x0, float y0, float x1, float y1) : ends{x0, y0, x1, y1} {
        // A vertical line has no slope, so it is kept as x - x0 = 0. Otherwise a is the slope and
        // b is -1, which makes points above the line negative: from (0,0) to (2,2), a is 1 and c
        // is 0, so the point (0,1) gives -1.
        if (x1 - x0 == 0.0f) {
            a = 1.0f;
            b = 0.0f;
            c = -x0;
        } else {
            a = (y1 - y0) / (x1 - x0);
            b = -1.0f;
            c = y0 - a * x0;
        }
        const float nx = -(y1 - y0);
        const float ny = x1 - x0;
        const float length = std::sqrt(nx * nx + ny * ny);
        if (length > 0.0f) {
            normal[0] = nx / length;
            normal[1] = ny / length;
        }
    }
    bool Negative(float x, float y) const { return a * x + b * y + c < 0.0f; }
};

// Whether every point from `first` to `last` lies on one side; the side is written.
bool CrackOneSide(const Line2D& line, const float* points, int32_t first, int32_t last, bool& side) {
    // Needs first <= last, because the first point is read without a check and sets the side that
    // the others must match. The loop bounds in IsPolygonConcave2D ensure this for both calls.
    side = line.Negative(points[2 * first], points[2 * first + 1]);
    for (int32_t i = first + 1; i <= last; ++i) {
        if (line.Negative(points[2 * i], points[2 * i + 1]) != side) {
            return false;
        }
    }
    return true;
}

} // namespace

// Draws the diagonals from point 0 to points 2, 3 and so on up to count - 2. For each one the
// points before its far end must lie on one side and the points after it on the other, otherwise
// the order counts as concave. With four points only the diagonal 0-2 is tested, and points 1 and
// 3 must be on opposite sides. Fewer than four points give false.
bool IsPolygonConcave2D(const float* points, int32_t count) {
    for (int32_t k = 0; k + 4 <= count; ++k) {
        const Line2D line(points[0], points[1], points[2 * (k + 2)], points[2 * (k + 2) + 1]);
        bool before = false;
        bool after = false;
        if (!CrackOneSide(line, points, 1, k + 1, before) ||
            !CrackOneSide(line, points, k + 3, count - 1, after) || before == after) {
            return true;
        }
    }
    return false;
}

// Tests the points in the sequence given by order, so Create can try out arrangements without
// moving the points themselves.
bool IsPolygonConcave(const KvVector3& normal, int32_t count, const KvVector3* points, const int32_t* order) {
    if (count < 4) {
        return false;
    }
    // The axis along which the normal is longest is dropped, since the flattened polygon keeps the
    // most area that way and cannot collapse to a line. For a normal of (0, 0.9, 0.4), y is
    // dropped and x and z are kept. On a tie z goes first, then y.
    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);
    std::vector<float> flat(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const KvVector3& p = points[order[i]];
        if (az >= ax && az >= ay) {
            flat[2 * i] = p.x;
            flat[2 * i + 1] = p.y;
        } else if (ay >= ax) {
            flat[2 * i] = p.x;
            flat[2 * i + 1] = p.z;
        } else {
            flat[2 * i] = p.y;
            flat[2 * i + 1] = p.z;
        }
    }
    return IsPolygonConcave2D(flat.data(), count);
}

GlassCrack::GlassCrack() = default;

GlassCrack::~GlassCrack() = default;

// Rotates, scales, then moves. The scale is a single factor for all axes. Create fills in all
// three members before anything calls this.
KvVector3 GlassCrack::ToWorld(const KvVector3& local) const {
    return CrackTurn(mRotation, local) * mScale + mPosition;
}

// The sign of blastScale picks one of two cases. At zero or below this is a hit: point and
// direction are in the pane's space and holeRadius sets the hole. Above zero it is a blast: point
// is the centre in world space, and every shard is thrown at once. A false return means the crack
// is unusable and must be dropped, as members may already be partly filled in.
bool GlassCrack::Create(uint32_t objectId, KvGeometryObject* pane, KvWorldRoom* room, float blastScale,
                        float holeRadius, const KvVector3* point, const KvVector3* direction) {
    mObjectId = objectId;
    // For a blast the fan is built around the pane's local origin, because point is then a world
    // position and not a spot on the glass.
    const KvVector3 h = blastScale <= 0.0f && point ? *point : KvVector3();
    if (!pane || pane->mSubMeshes.empty() || !pane->mSubMeshes[0] ||
        pane->mSubMeshes[0]->mTriangles.empty()) {
        return false;
    }
    mPosition = pane->mWorldPosition;
    mRotation = pane->mWorldRotation;
    mScale = pane->mWorldScale;
    mOwner = CrackNodeOf(pane->mParent);
    const KvSubMesh& sub = *pane->mSubMeshes[0];
    const KvPlane& plane = sub.mTriangles[0].mPlane;
    const KvVector3 n(plane.a, plane.b, plane.c);
    // Turns the pane's plane so that its normal points up. EmitShard stores the shard vertices in
    // this flat pose, which later lets a landed shard be laid on any surface by turning up onto
    // that surface's normal.
    mPlaneRotation = CrackTransposedRotation(KvQuaternion(n, kCrackUp));

    // The outline: the front face's edges that no other front triangle shares.
    const size_t half = sub.mTriangles.size() / 2;
    // An index beyond the position array gives the origin instead of reading past its end.
    const auto positionOf = [&pane](uint32_t vertex) {
        return vertex < pane->mPositions.size() ? pane->mPositions[vertex] : KvVector3();
    };
    // Corner k and the next one form an edge, with (k + 1) % 3 closing the triangle from corner 2
    // back to corner 0. A missing corner gives false, and Create then gives up on the pane.
    const auto edgeOf = [&sub](size_t triangle, int k, uint32_t& a, uint32_t& b) {
        const KvMeshTriangle& t = sub.mTriangles[triangle];
        const KvMeshCorner* c0 = t.mCorners[k];
        const KvMeshCorner* c1 = t.mCorners[(k + 1) % 3];
        if (!c0 || !c1) {
            return false;
        }
        a = c0->mVertexIndex;
        b = c1->mVertexIndex;
        return true;
    };
    struct Edge {
        uint32_t mVertex[2];
        const KvMeshCorner* mCorner[2];
    };
    std::vector<Edge> edges;
    for (size_t t = 0; t < half; ++t) {
        for (int k = 0; k < 3; ++k) {
            uint32_t a = 0;
            uint32_t b = 0;
            if (!edgeOf(t, k, a, b)) {
                return false;
            }
            bool shared = false;
            // Neighbouring triangles may run along a common edge in opposite directions, so both
            // orders of the two vertices match. The match is by vertex index and not by position.
            // For a quad made of triangles 0 1 2 and 0 2 3, edge 0-2 is shared and four outline
            // edges remain.
            for (size_t u = 0; u < half && !shared; ++u) {
                for (int l = 0; l < 3 && !shared && u != t; ++l) {
                    uint32_t c = 0;
                    uint32_t d = 0;
                    shared = edgeOf(u, l, c, d) && ((a == c && b == d) || (a == d && b == c));
                }
            }
            if (!shared) {
                const KvMeshTriangle& tri = sub.mTriangles[t];
                edges.push_back({{a, b}, {tri.mCorners[k], tri.mCorners[(k + 1) % 3]}});
            }
        }
    }
    if (edges.size() < 3) {
        return false;
    }
    // Straight runs of edges become one edge, so only the outline's corners stay.
    for (bool merged = true; merged;) {
        // Each merge erases an edge and changes another, so the search starts again from the
        // beginning. It ends because every merge leaves one edge fewer.
        merged = false;
        for (size_t i = 0; i < edges.size() && !merged; ++i) {
            for (size_t j = i + 1; j < edges.size() && !merged; ++j) {
                Edge& e = edges[i];
                const Edge& f = edges[j];
                const KvSegment si(positionOf(e.mVertex[0]), positionOf(e.mVertex[1]));
                const KvSegment sj(positionOf(f.mVertex[0]), positionOf(f.mVertex[1]));
                if (!si.IsCollinearWith(sj, 0.01f, kCrackPi / 90.0f)) {
                    continue;
                }
                // keep is the end of e that touches f, and take is the far end of f that replaces
                // it. Edges 0-1 and 1-2 on one line give keep 1 and take 1, so e becomes 0-2 and f
                // is erased.
                int keep = -1;
                int take = -1;
                if (e.mVertex[0] == f.mVertex[0]) {
                    keep = 0, take = 1;
                } else if (e.mVertex[0] == f.mVertex[1]) {
                    keep = 0, take = 0;
                } else if (e.mVertex[1] == f.mVertex[0]) {
                    keep = 1, take = 1;
                } else if (e.mVertex[1] == f.mVertex[1]) {
                    keep = 1, take = 0;
                }
                // Collinear edges that do not touch, such as two pieces of one side with a notch
                // between them, must stay separate.
                if (keep < 0) {
                    continue;
                }
                e.mVertex[keep] = f.mVertex[take];
                e.mCorner[keep] = f.mCorner[take];
                edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
        }
    }
    // Each corner once, in the order of first appearance.
    std::vector<uint32_t> vertices;
    std::vector<const KvMeshCorner*> corners;
    for (const Edge& e : edges) {
        for (int k = 0; k < 2; ++k) {
            // Two edges meet at each corner, so without this test every corner would be listed
            // twice. corners grows in step with vertices to keep each texture coordinate paired
            // with its position.
            if (std::find(vertices.begin(), vertices.end(), e.mVertex[k]) == vertices.end()) {
                vertices.push_back(e.mVertex[k]);
                corners.push_back(e.mCorner[k]);
            }
        }
    }
    if (vertices.size() > kMaxOutlineCorners) {
        KvLog("GlassCrack::Create: the pane of object ", objectId, " has ", vertices.size(),
              " outline corners, more than ", kMaxOutlineCorners, "; it does not crack");
        return false;
    }
    std::vector<KvVector3> outline;
    std::vector<std::array<float, 2>> uvPane;
    for (size_t i = 0; i < vertices.size(); ++i) {
        outline.push_back(positionOf(vertices[i]));
        uvPane.push_back({corners[i]->mTexCoords[0][0], corners[i]->mTexCoords[0][1]});
    }
    if (outline.size() < 3) {
        return false;
    }
    // A convex order: each further corner moves toward the front until the polygon is convex.
    std::vector<int32_t> order = {0, 1, 2};
    // The edges were gathered triangle by triangle, so the corners are in no useful order yet.
    // Corner 3 is tried as 0 1 2 3, then 0 1 3 2, then 0 3 1 2, then 3 0 1 2. If the front is
    // reached and the order still counts as concave, the pane does not crack.
    for (int32_t k = 3; k < static_cast<int32_t>(outline.size()); ++k) {
        order.push_back(k);
        size_t at = order.size() - 1;
        while (IsPolygonConcave(n, static_cast<int32_t>(order.size()), outline.data(), order.data())) {
            if (at == 0) {
                return false;
            }
            std::swap(order[at], order[at - 1]);
            --at;
        }
    }
    // A corner on the straight line between its neighbours adds nothing but thin shards.
    for (size_t p = 0; p < order.size() && order.size() > 3; ++p) {
        // Looks at three consecutive corners, wrapping round at the end, and removes the middle
        // one when the cross product of the two sides is exactly zero. At least three corners are
        // kept, so a polygon always remains.
        const size_t count = order.size();
        const KvVector3& a = outline[static_cast<size_t>(order[p])];
        const int32_t m = order[(p + 1) % count];
        const KvVector3& c = outline[static_cast<size_t>(order[(p + 2) % count])];
        const KvVector3& b = outline[static_cast<size_t>(m)];
        if (KvVector3::Cross(b - a, c - b).Length() != 0.0f) {
            continue;
        }
        outline.erase(outline.begin() + m);
        uvPane.erase(uvPane.begin() + m);
        order.erase(std::find(order.begin(), order.end(), m));
        // order holds indices into outline, so after the erase every index above the removed one
        // moves down by one. Removing 2 from 0 1 2 3 leaves 0 1 3, which becomes 0 1 2.
        for (int32_t& entry : order) {
            if (entry > m) {
                --entry;
            }
        }
    }
    const auto count = static_cast<int32_t>(order.size());
    mOutline.SetSize(0);
    std::vector<std::array<float, 2>> panes;
    for (int32_t i = 0; i < count; ++i) {
        mOutline.Add(outline[static_cast<size_t>(order[static_cast<size_t>(i)])]);
        panes.push_back(uvPane[static_cast<size_t>(order[static_cast<size_t>(i)])]);
    }

    // The crack texture lies across the pane as seen along its normal.
    const KvQuaternion q2(n, kCrackForward);
    // After the turn the normal lies along x, so y and z are the coordinates within the pane. The
    // factor 2 means the crack texture advances two whole units per unit of length, whatever the
    // size of the pane.
    std::vector<std::array<float, 2>> cracks;
    for (const KvVector3& corner : mOutline) {
        KvVector3 turned;
        q2.RotateVector(turned, corner);
        cracks.push_back({2.0f * turned.y, 2.0f * turned.z});
    }
    KvVector3 hitTurned;
    q2.RotateVector(hitTurned, h);
    const float hitCrack[2] = {2.0f * hitTurned.y, 2.0f * hitTurned.z};
    // The pane's own texture coordinate at h is blended from the corners of the fan triangle that
    // contains it. It stays at 0, 0 when no triangle contains h.
    mHitPane[0] = mHitPane[1] = 0.0f;
    for (int32_t i = 1; i + 1 < count; ++i) {
        if (PointInTriangle(h, mOutline[0], mOutline[i], mOutline[i + 1], n)) {
            float w0 = 0.0f;
            float wi = 0.0f;
            float wj = 0.0f;
            BarycentricWeights(mOutline[0], mOutline[i], mOutline[i + 1], h, w0, wi, wj);
            for (int k = 0; k < 2; ++k) {
                mHitPane[k] = w0 * panes[0][k] + wi * panes[static_cast<size_t>(i)][k] +
                              wj * panes[static_cast<size_t>(i + 1)][k];
            }
            break;
        }
    }

    const float area = PolygonArea(count, mOutline.GetData());
    // The detail option sets both how long the crack lasts and how finely it is cut: level 2 gives
    // 30 seconds and depth 5, level 1 gives 20 and 4, any other value 10 and 3. A pane with an
    // area of 2 or less is cut one level less.
    const int32_t detail = CrackParticleDetail();
    int32_t depth = 3;
    mLifetime = 10.0f;
    if (detail == 2) {
        mLifetime = 30.0f;
        depth = 5;
    } else if (detail == 1) {
        mLifetime = 20.0f;
        depth = 4;
    }
    if (area <= 2.0f) {
        --depth;
    }
    // Each outline side gives one fan triangle, and SplitTriangle at depth d makes 2^(d + 1)
    // shards of it. Four corners at depth 4 give 4 * 32 = 128. Depth -1 gives one shard per side.
    // This must agree with the splitting below, since the mesh and the shard array are sized from
    // it before any shard is made.
    const auto shardsAt = [count](int32_t d) {
        const auto s =
            static_cast<uint32_t>(static_cast<float>(count) * std::pow(2.0f, static_cast<float>(d + 1)));
        return s == 0 ? static_cast<uint32_t>(count) : s;
    };
    uint32_t shardCount = shardsAt(depth);
    // Each step halves the shard count. It stops at depth -1 even if the outline alone exceeds
    // kMaxShards, which is why Read accepts the larger of the two limits.
    while (shardCount > kMaxShards && depth > -1) {
        --depth;
        shardCount = shardsAt(depth);
    }
    mShards.SetSize(static_cast<int32_t>(shardCount));

    mMesh = std::make_unique<KvEffectMesh>();
    BuildMaterial(pane);
    mMesh->SetVertexCount(3 * shardCount);
    mMesh->SetTriangleCount(shardCount);
    // Shards share no vertices, because each one has to move on its own. Triangle k owns vertices
    // 3k to 3k + 2, the same slots that EmitShard fills.
    for (uint32_t k = 0; k < shardCount; ++k) {
        mMesh->SetTriangle(k, 3 * k, 3 * k + 1, 3 * k + 2);
    }
    mMesh->SetLiveCount(shardCount);

    uint32_t shardIndex = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = (i + 1) % count;
        const Corner a{mOutline[i],
                       {cracks[static_cast<size_t>(i)][0], cracks[static_cast<size_t>(i)][1]},
                       {panes[static_cast<size_t>(i)][0], panes[static_cast<size_t>(i)][1]}};
        const Corner b{h, {hitCrack[0], hitCrack[1]}, {mHitPane[0], mHitPane[1]}};
        const Corner c{mOutline[j],
                       {cracks[static_cast<size_t>(j)][0], cracks[static_cast<size_t>(j)][1]},
                       {panes[static_cast<size_t>(j)][0], panes[static_cast<size_t>(j)][1]}};
        // The uncut case must not go to SplitTriangle: that stops only at depth 0, so a start of
        // -1 would count further and further down.
        if (depth == -1) {
            EmitShard(a, b, c, shardIndex);
        } else {
            SplitTriangle(a, b, c, shardIndex, depth);
        }
    }

    // The shards leave the pane, so the sphere is four times the pane's own to keep them inside it
    // as they fall. It is already in world space and is therefore copied to mWorldSphere
    // unchanged, after UpdateTransform.
    mMesh->mLocalSphere = KvSphere(pane->mWorldPosition, 4.0f * pane->mWorldSphere.mRadius);
    mMesh->SetSorted(1, 1);
    mMesh->UpdateTransform();
    mMesh->mWorldSphere = mMesh->mLocalSphere;
    mActive = 1;
    mStartTime = CrackNow();

    KvRandom& random = GetGlobalRandom();
    // Only shards whose centre lies within the hole start to fall now. The others hang in the pane
    // until Update shatters it.
    if (blastScale <= 0.0f) {
        GlassImpact impact;
        impact.mWorldPoint = ToWorld(h);
        impact.mLocalPoint = h;
        mImpacts.Add(impact);
        // The direction comes in the pane's space, like the point, and is turned because shards
        // fly in world space. Each shard gets its own factor from 2 to 4, so the pieces do not
        // leave as one block.
        const KvVector3 d = CrackTurn(mRotation, direction ? *direction : KvVector3());
        const float r2 = holeRadius == 0.0f ? kCrackDefaultHole2 : holeRadius * holeRadius;
        for (GlassShard& shard : mShards) {
            if ((shard.mCentre - impact.mWorldPoint).LengthSquared() <= r2) {
                StartFalling(shard, d * random.RangeFloat(2.0f, 4.0f));
            }
        }
        CrackPlayHit(mOwner, room);
    } else {
        // With a scale of 1 a shard leaves at a speed between 5 and 10, straight away from the
        // centre.
        const KvVector3 centre = point ? *point : KvVector3();
        for (GlassShard& shard : mShards) {
            const KvVector3 away = shard.mCentre - centre;
            const float length = FastSqrt(away.LengthSquared());
            // A shard at the very centre of the blast has no way out; it drops.
            const KvVector3 unit = length > 0.0f ? away * (1.0f / length) : KvVector3();
            StartFalling(shard, unit * blastScale * random.RangeFloat(0.5f, 1.0f) * 10.0f);
        }
        CrackPlayHit(mOwner, room);
        // Setting this here also means that Update does not play the breaking sound later on, as
        // it does so only when it sets the flag itself. No shard is held any more, so the pane is
        // no longer intact and AddHit ignores it.
        mShattered = 1;
        mIntact = 0;
    }
    // The last test times are spread over one interval so that the rays of shards that start
    // together do not all fall in the same frame. With 64 shards, shard 32 starts 0.075 seconds
    // back and is due after 0.075 seconds instead of 0.15. This has to follow the splitting, as
    // EmitShard sets the time to 0.
    for (uint32_t i = 0; i < shardCount; ++i) {
        GlassShard& shard = mShards[static_cast<int32_t>(i)];
        shard.mRoom = room;
        shard.mLastTestTime =
            mStartTime - kCrackTestInterval * static_cast<float>(i) / static_cast<float>(shardCount);
    }
    mFadeStart = mStartTime + mLifetime - kCrackFadeLength;
    return true;
}

void GlassCrack::StartFalling(GlassShard& shard, const KvVector3& velocity) {
    shard.mFalling = 1;
    shard.mVelocity = velocity;
}

// Needs mMesh to exist, so Create and Read both make the mesh first. The pane may be null or
// without a material; the shards then get the default crack texture and none of the pane's layers.
void GlassCrack::BuildMaterial(KvGeometryObject* pane) {
    KvMaterial* material = mMesh ? mMesh->GetMaterial() : nullptr;
    if (!gKvRenderer || !material) {
        return;
    }
    const KvMaterial* paneMaterial = pane && !pane->mSubMeshes.empty() && pane->mSubMeshes[0]
                                         ? pane->mSubMeshes[0]->GetMaterial()
                                         : nullptr;
    KvRenderLayer* paneTexture = paneMaterial ? paneMaterial->FindLayer(KvRenderLayer::kTextureC) : nullptr;
    KvSurface* paneSurface =
        paneTexture ? static_cast<KvTextureCLayer*>(paneTexture)->mValues.mSurface : nullptr;
    KvString crackName("cracked_glass.kvb");
    // A pane texture can name its own crack texture through the linked name of its first image.
    // Otherwise the common one is used.
    if (paneSurface && !paneSurface->mImages.empty()) {
        const KvTextureProperties& properties = paneSurface->mImages.front().mProperties;
        if (!properties.mLinkedName.IsEmpty()) {
            crackName = properties.mLinkedName;
        }
    }
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    KvSurface* crack = textures ? textures->AcquireSurface(KvFileName(crackName.Chars()), 2, 1) : nullptr;
    material->AddLayer(gKvRenderer->GetTextureCLayer(crack, 4, 0, 1));
    // The blend factors come from the crack texture itself, with default properties when it could
    // not be loaded or holds no image.
    const KvTextureProperties properties =
        crack && !crack->mImages.empty() ? crack->mImages.front().mProperties : KvTextureProperties();
    material->AddLayer(gKvRenderer->GetBlendLayer(0, properties.mSrcBlend, properties.mDestBlend));
    // The effect mesh's vertices carry one coordinate pair, the crack texture's: the pane's own
    // texture would be drawn through the crack's coordinates, so the shards take only the pane's
    // lighting and colour. Its coordinates stay in each corner's second pair.
    if (paneMaterial) {
        for (uint32_t type : {uint32_t{KvRenderLayer::kMaterial}, uint32_t{KvRenderLayer::kColor}}) {
            if (KvRenderLayer* layer = paneMaterial->FindLayer(type)) {
                material->AddLayer(layer);
            }
        }
    }
    material->AddLayer(gKvRenderer->GetCullModeLayer(0));
    if (textures && crack) {
        // The layer holds the surface now.
        textures->ReleaseSurface(crack);
    }
}

// Cuts the triangle in two at the middle of its longest side and repeats this until depth reaches
// 0, where both halves become shards. Always taking the longest side keeps the shards from turning
// into slivers. Position and both texture coordinate pairs are halved together, so the texture
// runs on across the cut.
void GlassCrack::SplitTriangle(const Corner& c0, const Corner& c1, const Corner& c2, uint32_t& shardIndex,
                               int32_t depth) {
    const float d01 = (c0.mPoint - c1.mPoint).LengthSquared();
    const float d12 = (c1.mPoint - c2.mPoint).LengthSquared();
    const float d02 = (c0.mPoint - c2.mPoint).LengthSquared();
    const auto middle = [](const Corner& a, const Corner& b) {
        return Corner{(a.mPoint + b.mPoint) * 0.5f,
                      {(a.mCrack[0] + b.mCrack[0]) * 0.5f, (a.mCrack[1] + b.mCrack[1]) * 0.5f},
                      {(a.mPane[0] + b.mPane[0]) * 0.5f, (a.mPane[1] + b.mPane[1]) * 0.5f}};
    };
    Corner halves[2][3];
    // The squared lengths are enough for the comparison. A triangle with squared sides 9, 16 and
    // 25 is cut on the side with 25. On a tie c0-c1 comes before c1-c2, and c2-c0 is last. Each
    // branch lists the corners of both halves in the winding order of the whole.
    if (d01 >= d12 && d01 >= d02) {
        const Corner m = middle(c0, c1);
        halves[0][0] = c0, halves[0][1] = m, halves[0][2] = c2;
        halves[1][0] = m, halves[1][1] = c1, halves[1][2] = c2;
    } else if (d12 >= d01 && d12 >= d02) {
        const Corner m = middle(c1, c2);
        halves[0][0] = c0, halves[0][1] = c1, halves[0][2] = m;
        halves[1][0] = c0, halves[1][1] = m, halves[1][2] = c2;
    } else {
        const Corner m = middle(c2, c0);
        halves[0][0] = c0, halves[0][1] = c1, halves[0][2] = m;
        halves[1][0] = c1, halves[1][1] = c2, halves[1][2] = m;
    }
    for (const auto& half : halves) {
        if (depth != 0) {
            SplitTriangle(half[0], half[1], half[2], shardIndex, depth - 1);
        } else {
            EmitShard(half[0], half[1], half[2], shardIndex);
        }
    }
}

// Fills in shard number shardIndex and its three vertices, then moves the index on. SplitTriangle
// passes the index by reference, so shards are numbered in the order they are emitted across the
// whole fan. An index past the array is ignored.
void GlassCrack::EmitShard(const Corner& c0, const Corner& c1, const Corner& c2, uint32_t& shardIndex) {
    const uint32_t k = shardIndex;
    if (k >= GetShardCount() || !mMesh) {
        return;
    }
    const KvVector3 c = (c0.mPoint + c1.mPoint + c2.mPoint) * 0.33333334f;
    const Corner* corners[3] = {&c0, &c1, &c2};
    for (uint32_t j = 0; j < 3; ++j) {
        KvColorVertex& v = mMesh->mVertices[3 * k + j];
        v.mColor = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
        v.mPackedColor = 0xFFFFFFFFu;
        v.mTexCoords[0][0] = corners[j]->mCrack[0];
        v.mTexCoords[0][1] = corners[j]->mCrack[1];
        v.mTexCoords[1][0] = corners[j]->mPane[0];
        v.mTexCoords[1][1] = corners[j]->mPane[1];
        // Vertices are kept relative to the shard's centroid, so the shard spins about its own
        // middle and Draw needs to set only a position and an orientation.
        v.mPosition = CrackTurn(mPlaneRotation, corners[j]->mPoint - c);
    }
    GlassShard& shard = mShards[static_cast<int32_t>(k)];
    shard.mFalling = 0;
    shard.mLanded = 0;
    shard.mLastTestTime = 0.0f;
    shard.mLocalCentre = c;
    shard.mCentre = shard.mPreviousCentre = ToWorld(c);
    // The adjoint divided by the determinant is the inverse. The orientation therefore first
    // undoes the flat pose of the vertices and then applies the pane's world rotation, which puts
    // an unbroken shard exactly in the pane's plane.
    KvMatrix33 adjoint;
    mPlaneRotation.GetAdjoint(adjoint);
    KvMatrix33 inverse;
    DivideMatrix33(inverse, adjoint, mPlaneRotation.Determinant());
    Matrix33Multiply(shard.mOrientation, mRotation, inverse);
    shard.mVelocity = KvVector3();
    KvRandom& random = GetGlobalRandom();
    // Between a quarter turn and half a turn per second.
    shard.mSpinSpeed = random.RangeFloat(kCrackPi / 2.0f, kCrackPi);
    shard.mSpinAngle = 0.0f;
    shard.mSpinAxis.z = random.RangeFloat(-1.0f, 1.0f);
    shard.mSpinAxis.y = random.RangeFloat(-1.0f, 1.0f);
    shard.mSpinAxis.x = random.RangeFloat(-1.0f, 1.0f);
    // Three values this close to zero have no usable direction to normalise, so the x axis takes
    // their place. Draw relies on the axis having length 1.
    if (std::fabs(shard.mSpinAxis.x) <= 1e-6f && std::fabs(shard.mSpinAxis.y) <= 1e-6f &&
        std::fabs(shard.mSpinAxis.z) <= 1e-6f) {
        shard.mSpinAxis = KvVector3(1.0f, 0.0f, 0.0f);
    } else {
        shard.mSpinAxis.Normalize();
    }
    ++shardIndex;
}

// Takes the point in the pane's space. It records an impact from which a hole will grow and
// loosens nearby shards at once, but only those still held, so that pieces already falling keep
// their velocity.
void GlassCrack::AddHit(const KvVector3& point, const KvVector3& direction, float holeRadius) {
    if (!mIntact) {
        return;
    }
    for (const GlassImpact& impact : mImpacts) {
        if ((point - impact.mLocalPoint).LengthSquared() <= kCrackSameHit2) {
            return;
        }
    }
    GlassImpact impact;
    // Uses the node's present transform when there is one, because mPosition and mRotation are
    // only as recent as the last Update.
    impact.mWorldPoint = mOwner ? CrackTurn(mOwner->GetWorldRotation(), point) * mOwner->GetWorldScale() +
                                      mOwner->GetWorldPosition()
                                : ToWorld(point);
    impact.mLocalPoint = point;
    mImpacts.Add(impact);
    const float r2 = holeRadius == 0.0f ? kCrackDefaultHole2 : holeRadius * holeRadius;
    KvRandom& random = GetGlobalRandom();
    for (GlassShard& shard : mShards) {
        if (!shard.mFalling && (shard.mCentre - impact.mWorldPoint).LengthSquared() <= r2) {
            StartFalling(shard, direction * random.RangeFloat(2.0f, 4.0f));
        }
    }
}

void GlassCrack::Update() {
    const float now = CrackNow();
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    // The crack ends exactly when the fade in Draw reaches zero, and from then on neither Update
    // nor Draw does anything.
    if (now - mStartTime >= mLifetime) {
        mActive = 0;
    }
    if (!mActive) {
        return;
    }
    bool moved = false;
    // The pane may sit on something that moves, such as a door. A change of more than 1e-6 in any
    // position or rotation element counts as movement; the impact points are then placed again
    // from their local positions.
    if (mOwner) {
        const KvVector3 shift = mOwner->GetWorldPosition() - mPosition;
        moved = std::fabs(shift.x) > 1e-6f || std::fabs(shift.y) > 1e-6f || std::fabs(shift.z) > 1e-6f;
        for (int i = 0; i < 9 && !moved; ++i) {
            moved = std::fabs(mOwner->GetWorldRotation().m[i] - mRotation.m[i]) > 1e-6f;
        }
        if (moved) {
            mPosition = mOwner->GetWorldPosition();
            mRotation = mOwner->GetWorldRotation();
            for (GlassImpact& impact : mImpacts) {
                impact.mWorldPoint = ToWorld(impact.mLocalPoint);
            }
        }
    }
    // A hit pane holds for kCrackShatterDelay seconds and then breaks up from its impacts outward.
    // The frame that sets mShattered plays the sound, and the radii start to grow in the next one,
    // by 2 units per second: a frame of 0.02 seconds adds 0.04.
    if (mShattered) {
        for (GlassImpact& impact : mImpacts) {
            impact.mRadius += kCrackHoleGrowth * dt;
        }
    } else if (now - mStartTime >= kCrackShatterDelay) {
        mShattered = 1;
        if (mOwner) {
            const uint32_t index = mShards.GetCount() > 0 ? CrackRoomIndex(mShards[0].mRoom) : kCrackNoRoom;
            gIOruSoundMgr->PlayGlassBreak(mOwner->GetWorldPosition(),
                                          index == kCrackNoRoom ? 0xFFFFu : static_cast<uint16_t>(index),
                                          mOwner->mWorldSphere.mRadius);
        }
    }
    bool held = false;
    for (GlassShard& shard : mShards) {
        // Held shards move with the pane, whereas falling ones are on their own in world space and
        // are not touched by the pane's movement.
        if (!shard.mFalling) {
            held = true;
            if (moved) {
                shard.mCentre = shard.mPreviousCentre = ToWorld(shard.mLocalCentre);
            }
            if (mShattered) {
                for (const GlassImpact& impact : mImpacts) {
                    if ((shard.mCentre - impact.mWorldPoint).LengthSquared() <=
                        impact.mRadius * impact.mRadius) {
                        // The velocity was set to zero in EmitShard, so a shard freed by a
                        // widening hole simply drops. It first moves in the next Update, because
                        // this pass has already taken the branch for held shards.
                        shard.mFalling = 1;
                        break;
                    }
                }
            }
        } else if (!shard.mLanded) {
            MoveFallingShard(shard, now, dt);
        }
    }
    // A shard freed in this pass still counted as held, so the pane stops being intact one Update
    // after its last shard has come loose.
    mIntact = held ? 1 : 0;
}

// Moves the shard every frame but casts a ray only once per kCrackTestInterval. A hit makes it
// bounce in a random direction or, if it is slow enough, come to rest.
void GlassCrack::MoveFallingShard(GlassShard& shard, float now, float dt) {
    shard.mVelocity += kCrackGravity * dt;
    // Taken off once per call, after gravity, so the fall levels out. With dt at 0.02 gravity adds
    // 0.196 per call and the speed settles near 7.6.
    shard.mVelocity -= shard.mVelocity * 0.025f;
    shard.mCentre += shard.mVelocity * dt;
    shard.mSpinAngle += shard.mSpinSpeed * dt;
    if (shard.mSpinAngle > kCrackTwoPi) {
        shard.mSpinAngle -= kCrackTwoPi;
    }
    // mPreviousCentre must stay where it is on this early return. The next ray then covers the
    // whole way since the last test, and no stretch of the fall goes unchecked.
    if (now - shard.mLastTestTime < kCrackTestInterval) {
        return;
    }
    shard.mLastTestTime = now;
    KvSimRoom* simRoom = CrackSimRoomOf(shard.mRoom);
    const uint32_t roomId = simRoom ? simRoom->mId : kCrackNoRoom;
    // Starts out as the shard's own room, so the comparison at the end sees a change only if the
    // ray reported another one. Without a simulation room no ray is cast and the shard just keeps
    // falling.
    uint32_t reached = roomId;
    KvVector3 hitPoint;
    KvVector3 normal;
    float distance = 0.0f;
    const bool hit = simRoom && gIOruSimulationMgr->CastRayFromPoint(simRoom, static_cast<int32_t>(mObjectId),
                                                                     shard.mPreviousCentre, shard.mCentre,
                                                                     hitPoint, normal, distance, reached);
    if (hit) {
        // Lifted slightly off the surface so that the next ray does not start in it.
        shard.mCentre = hitPoint + normal * 0.01f;
        // Mirrors the velocity at the surface: (3, 0, -4) on a floor with normal (0, 0, 1) becomes
        // (3, 0, 4), with speed 5.
        const KvVector3 mirrored =
            shard.mVelocity - normal * (2.0f * KvVector3::Dot(shard.mVelocity, normal));
        const float speed = FastSqrt(mirrored.LengthSquared());
        const KvQuaternion q(kCrackUp, mirrored);
        KvRandom& random = GetGlobalRandom();
        // Picks a random direction in a cone around the mirrored one. With u at 0 the shard leaves
        // exactly along it, and near 8 it is tilted by almost 83 degrees, so splinters scatter
        // widely.
        const float u = random.NextUnit() * 8.0f;
        const float theta = kCrackTwoPi * random.NextUnit();
        KvVector3 w(std::cos(theta) * u, std::sin(theta) * u, 1.0f);
        w = w * FastInvSqrt(w.LengthSquared());
        KvVector3 turned;
        q.RotateVector(turned, w);
        // A bounce keeps 65 percent of the speed, so 5 becomes 3.25. Below an impact speed of
        // about 1.46 the result is under 0.95 and the shard lands.
        shard.mVelocity = turned * speed * 0.65f;
        shard.mSpinAxis = -shard.mSpinAxis;
        shard.mSpinSpeed *= 0.5f;
        if (shard.mVelocity.LengthSquared() <= kCrackLandSpeed2) {
            shard.mLanded = 1;
            // The vertices lie flat with up as their normal, so turning up onto the surface normal
            // lays the shard on that surface. From here on Update no longer moves it and Draw
            // leaves out the spin.
            shard.mOrientation = CrackTransposedRotation(KvQuaternion(kCrackUp, normal));
        }
    }
    // Follows the correction above, so after a hit the next ray starts at the bounce point and not
    // behind the surface.
    shard.mPreviousCentre = shard.mCentre;
    // The shard takes on the room the ray reached so that its next ray starts in the right place.
    // If that room has no counterpart in the scene, the old one is kept.
    if (simRoom && reached != roomId) {
        if (KvWorldRoom* other = CrackWorldRoomOfSimId(reached)) {
            shard.mRoom = other;
        }
    }
}

void GlassCrack::Draw(KvCamera* camera) {
    if (!mMesh || !mActive) {
        return;
    }
    const float now = CrackNow();
    float alpha = 1.0f;
    // Falls evenly from 1 at mFadeStart to 0 at the end of the lifetime. With a start at 0 and a
    // lifetime of 20 seconds the fade begins at 15, and at 17.5 alpha is 0.5.
    if (now >= mFadeStart) {
        alpha = 1.0f - (now - mFadeStart) / (mStartTime + mLifetime - mFadeStart);
    }
    const uint32_t count = std::min(GetShardCount(), static_cast<uint32_t>(mMesh->mTriangles.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const GlassShard& shard = mShards[static_cast<int32_t>(i)];
        KvEffectTriangle& item = mMesh->mTriangles[i];
        item.mPosition = shard.mCentre;
        if (shard.mLanded) {
            item.mOrientation = shard.mOrientation;
            continue;
        }
        // Builds the rotation matrix for the shard's axis and angle, which is correct only for an
        // axis of length 1. At angle 0 it is the identity, so held shards, whose angle has not
        // moved from 0, are drawn exactly as they sit in the pane.
        const float c = std::cos(shard.mSpinAngle);
        const float s = std::sin(shard.mSpinAngle);
        const float x = shard.mSpinAxis.x;
        const float y = shard.mSpinAxis.y;
        const float z = shard.mSpinAxis.z;
        const float t = 1.0f - c;
        const KvMatrix33 spin(c + x * x * t, x * y * t - z * s, x * z * t + y * s, x * y * t + z * s,
                              c + y * y * t, y * z * t - x * s, x * z * t - y * s, y * z * t + x * s,
                              c + z * z * t);
        for (int row = 0; row < 3; ++row) {
            // The spin is worked into a copy for the mesh. mOrientation keeps the unspun pose, so
            // no rounding error builds up from frame to frame.
            const KvVector3 turned = CrackTurn(spin, shard.mOrientation.Row(row));
            item.mOrientation.m[3 * row] = turned.x;
            item.mOrientation.m[3 * row + 1] = turned.y;
            item.mOrientation.m[3 * row + 2] = turned.z;
        }
    }
    mMesh->SetAlphaAll(alpha);
    mMesh->mGeometryDirty = 1;
    mMesh->Draw(camera, 2);
}

// ---- the saved game ----

void GlassCrack::Write(KvBinaryWriter& out) const {
    out.WriteU8(mShattered);
    out.WriteU8(mIntact);
    out.WriteU32(mObjectId);
    out.WriteF32(mStartTime);
    out.WriteF32(mLifetime);
    out.WriteF32(mFadeStart);
    WriteVector3(out, mPosition);
    WriteMatrix33(out, mRotation);
    out.WriteF32(mScale);
    out.WriteU32(mOwner ? mOwner->mEffectOwnerId : kNoEffectOwner);
    if (mMesh) {
        mMesh->Write(out);
    } else {
        // An empty mesh is written when there is none, so that the layout stays the same and Read
        // can always expect one.
        KvEffectMesh().Write(out);
    }
    out.WriteU32(GetOutlineCount());
    for (const KvVector3& corner : mOutline) {
        WriteVector3(out, corner);
    }
    out.WriteU32(GetShardCount());
    // A shard takes 114 bytes, counting 12 for a vector and 36 for a matrix, and an impact 28.
    // Read checks the counts using kShardBytes and kImpactBytes, so these have to follow any
    // change to the fields.
    for (const GlassShard& shard : mShards) {
        out.WriteU8(shard.mFalling);
        out.WriteU8(shard.mLanded);
        out.WriteF32(shard.mLastTestTime);
        WriteVector3(out, shard.mPreviousCentre);
        WriteVector3(out, shard.mLocalCentre);
        WriteVector3(out, shard.mCentre);
        WriteMatrix33(out, shard.mOrientation);
        WriteVector3(out, shard.mSpinAxis);
        out.WriteF32(shard.mSpinAngle);
        out.WriteF32(shard.mSpinSpeed);
        WriteVector3(out, shard.mVelocity);
        out.WriteU32(CrackRoomIndex(shard.mRoom));
    }
    out.WriteU32(GetImpactCount());
    for (const GlassImpact& impact : mImpacts) {
        WriteVector3(out, impact.mLocalPoint);
        WriteVector3(out, impact.mWorldPoint);
        out.WriteF32(impact.mRadius);
    }
}

// False means the data is damaged and the stream is marked as failed. True can also mean that the
// crack was read in full but its owner is gone; mActive is then 0.
bool GlassCrack::Read(KvBinaryReader& in, const EffectManager& owners) {
    const auto damaged = [&in](const char* what, uint64_t value, size_t at) {
        KvLog("GlassCrack::Read: ", what, " ", value, " in [", in.Source(), "] at offset ", at,
              "; the load fails");
        in.SetFailed();
        return false;
    };
    mActive = 1;
    mShattered = in.ReadU8() ? 1 : 0;
    mIntact = in.ReadU8() ? 1 : 0;
    mObjectId = in.ReadU32();
    mStartTime = in.ReadF32();
    mLifetime = in.ReadF32();
    mFadeStart = in.ReadF32();
    ReadVector3(in, mPosition);
    ReadMatrix33(in, mRotation);
    mScale = in.ReadF32();
    const EffectOwnerId ownerId = in.ReadU32();
    // Checked before the mesh is read, so that data ending in the header is reported as the
    // crack's and not as the mesh's.
    if (!in.Ok()) {
        return damaged("crack of object", mObjectId, in.Position());
    }
    mMesh = std::make_unique<KvEffectMesh>();
    if (!mMesh->Read(in)) {
        if (in.Ok()) {
            return damaged("effect mesh of the crack of object", mObjectId, in.Position());
        }
        // The mesh said where its bytes ran out.
        return false;
    }
    const size_t outlineAt = in.Position();
    const uint32_t outline = in.ReadU32();
    // Every count is checked before the array is sized from it, so a damaged number cannot cause a
    // huge allocation.
    if (!in.CheckCount(outline, 12, kMaxOutlineCorners)) {
        return damaged("outline count", outline, outlineAt);
    }
    mOutline.SetSize(static_cast<int32_t>(outline));
    for (KvVector3& corner : mOutline) {
        ReadVector3(in, corner);
    }
    const size_t shardsAt = in.Position();
    const uint32_t shards = in.ReadU32();
    if (!in.CheckCount(shards, kShardBytes, std::max(kMaxShards, outline))) {
        return damaged("shard count", shards, shardsAt);
    }
    mShards.SetSize(static_cast<int32_t>(shards));
    for (GlassShard& shard : mShards) {
        shard = GlassShard();
        shard.mFalling = in.ReadU8() ? 1 : 0;
        shard.mLanded = in.ReadU8() ? 1 : 0;
        shard.mLastTestTime = in.ReadF32();
        ReadVector3(in, shard.mPreviousCentre);
        ReadVector3(in, shard.mLocalCentre);
        ReadVector3(in, shard.mCentre);
        ReadMatrix33(in, shard.mOrientation);
        ReadVector3(in, shard.mSpinAxis);
        shard.mSpinAngle = in.ReadF32();
        shard.mSpinSpeed = in.ReadF32();
        ReadVector3(in, shard.mVelocity);
        shard.mRoom = CrackRoomByIndex(in.ReadU32());
    }
    const size_t impactsAt = in.Position();
    const uint32_t impacts = in.ReadU32();
    if (!in.CheckCount(impacts, kImpactBytes, kMaxImpacts)) {
        return damaged("impact count", impacts, impactsAt);
    }
    mImpacts.SetSize(static_cast<int32_t>(impacts));
    for (GlassImpact& impact : mImpacts) {
        ReadVector3(in, impact.mLocalPoint);
        ReadVector3(in, impact.mWorldPoint);
        impact.mRadius = in.ReadF32();
    }
    if (!in.Ok()) {
        return damaged("crack of object", mObjectId, in.Position());
    }
    // Draw pairs shard i with triangle i, so a mesh with fewer triangles than shards does not
    // belong to this crack.
    if (mMesh->mTriangleCount < shards) {
        return damaged("shard count beyond the mesh's triangles,", shards, shardsAt);
    }
    // Looked up only after the last field has been read. A crack that is dropped has still used up
    // its bytes, and whatever follows in the stream is read from the right place.
    mOwner = ownerId != kNoEffectOwner ? owners.FindOwner(ownerId) : nullptr;
    if (!mOwner) {
        KvLog("GlassCrack::Read: the pane of the crack of object ", mObjectId, " (owner ", ownerId,
              ") is not in the scene; the crack is dropped");
        mActive = 0;
        return true;
    }
    // The material is built again from the pane now in the scene. Without a pane the default crack
    // texture is used, and the sphere keeps the radius read with the mesh.
    KvGeometryObject* pane = mOwner->FindFirstDrawable(1);
    BuildMaterial(pane);
    mMesh->SetSorted(1, 1);
    mMesh->mLocalSphere =
        KvSphere(mPosition, pane ? 4.0f * pane->mWorldSphere.mRadius : mMesh->mLocalSphere.mRadius);
    mMesh->UpdateTransform();
    mMesh->mWorldSphere = mMesh->mLocalSphere;
    return true;
}

// ---- the effects manager's cracks ----

namespace {

// The pane's geometry and the node it hangs under.
struct CrackPaneChild {
    KvNode* mHolder = nullptr;
    KvGeometryObject* mGeometry = nullptr;
};

// Searches depth first and returns the first geometry found, with the node directly above it as
// holder. A subtree is searched to its end before the next child is looked at. An empty result has
// a null geometry.
CrackPaneChild FindCrackPane(KvNode& node) {
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            return {&node, geometry};
        }
        if (auto* below = dynamic_cast<KvNode*>(child)) {
            if (CrackPaneChild found = FindCrackPane(*below); found.mGeometry) {
                return found;
            }
        }
    }
    return {};
}

} // namespace

void OruEffectsMgr::CreateGlassCrack(IKvNode* node, int32_t objectId, KvRenderRoom* room, float scale,
                                     float spread, const KvVector3& point, const KvVector3& direction) {
    // A node of another kind, or a tree without geometry, leaves the pane null. Create then
    // returns false and no crack is added.
    auto* tree = dynamic_cast<KvNode*>(node);
    const CrackPaneChild found = tree ? FindCrackPane(*tree) : CrackPaneChild();
    KvGeometryObject* pane = found.mGeometry;
    // A map shares its models between the objects that show them: such a child has no parent link
    // and stands where its node shows it only while it is drawn. The crack is made with it placed
    // there and hung under its node, so that the crack follows that node and is saved with it.
    const bool shared = pane && pane->mShared && !pane->mParent;
    if (shared) {
        // The holder's world transform goes in as the local one while the parent link is still
        // empty, so the computed world transform puts the pane where the node stands. The link is
        // set afterwards, because Create takes the crack's owner from it.
        pane->mLocalPosition = found.mHolder->mWorldPosition;
        pane->mLocalRotation = found.mHolder->mWorldRotation;
        pane->mLocalScale = found.mHolder->mWorldScale;
        pane->ComputeWorldTransform();
        pane->mParent = found.mHolder;
    }
    auto crack = std::make_unique<GlassCrack>();
    const bool made = crack->Create(static_cast<uint32_t>(objectId), pane, CrackWorldRoomOf(room), scale,
                                    spread, &point, &direction);
    // Undone whether or not Create succeeded, since other objects show the same model. The crack
    // has its own pointer to the node by now.
    if (shared) {
        pane->mParent = nullptr;
    }
    if (made) {
        mGlassCracks.push_back(std::move(crack));
    }
}

// Also false for an object that has no crack at all, so false does not by itself mean broken
// glass. If an object has several cracks, the one made first answers.
bool OruEffectsMgr::IsGlassIntact(int32_t objectId) const {
    for (const auto& crack : mGlassCracks) {
        if (crack->mObjectId == static_cast<uint32_t>(objectId)) {
            return crack->mIntact != 0;
        }
    }
    return false;
}

void OruEffectsMgr::AddGlassHit(int32_t objectId, const KvVector3& point, const KvVector3& direction,
                                float spread) {
    // Only the first crack of the object takes the hit, the same one that IsGlassIntact asks. An
    // object without a crack is ignored; none is made here.
    for (const auto& crack : mGlassCracks) {
        if (crack->mObjectId == static_cast<uint32_t>(objectId)) {
            crack->AddHit(point, direction, spread);
            return;
        }
    }
}
