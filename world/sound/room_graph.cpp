/*
 * Works out how sound travels from room to room and what each way costs. Build first measures the
 * legs between the portals inside each room, then searches a route for pairs of rooms and stores
 * it in both directions with its summed hop. Later searches use the sums of earlier ones as
 * estimates, so the pair table is both result and working state. Door changes wait in a small
 * table until Update finds them due, rewrites the crossing costs in the rooms on both sides and
 * has the sounds propagated again. Before Build and after Release the lookups answer with null, -1
 * or zero.
 */
#include "world/sound/room_graph.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/objects/clock.h"
#include "world/primitives/hit_info.h"
#include "world/scene/sim_scene.h"
#include "world/sound/portal_controller_info.h"

namespace {

// Far beyond any way that is still heard (8000), and safe to add up.
constexpr int32_t kRoomGraphAttenuationCap = 1000000;
// Compared on each axis by itself, not as a distance.
constexpr float kRoomGraphSamePoint = 1e-6f;
constexpr int32_t kRoomGraphMaxAncestors = 128;
// Added to the estimate for rooms that are not adjacent and have no stored route yet.
constexpr float kRoomGraphFarHeuristic = 4800.0f;
// Rays start this far along their way, so that they do not begin exactly on the starting point.
constexpr float kRoomGraphStartStep = 0.01f;

bool RoomGraphSamePoint(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= kRoomGraphSamePoint && std::fabs(a.y - b.y) <= kRoomGraphSamePoint &&
           std::fabs(a.z - b.z) <= kRoomGraphSamePoint;
}

KvVector3 RoomGraphBoxCentre(const KvSimRoom& room) {
    return (room.mBounds.mMin + room.mBounds.mMax) * 0.5f;
}

// The point a room's routes start or end at; false when the room has none to offer.
bool RoomGraphEndPoint(const KvSimRoom& room, KvVector3& point) {
    const KvVector3 centre = RoomGraphBoxCentre(room);
    // The middle of the box can lie outside the room itself, as in an L shape, so the room has to
    // confirm it.
    if (room.ContainsPoint(centre)) {
        point = centre;
        return true;
    }
    // With the portal at the centre there would be no direction to step in.
    if (room.mPortals.GetCount() == 0 || RoomGraphSamePoint(room.mPortals[0]->mCentre, centre)) {
        return false;
    }
    KvVector3 towards = centre - room.mPortals[0]->mCentre;
    // Catches coordinates so large or broken that the vector could not be normalized.
    if (!std::isfinite(towards.LengthSquared())) {
        return false;
    }
    towards.Normalize();
    // One unit from the first portal towards the middle: a portal at x 0 and a centre at x 10 give
    // x 1.
    const KvVector3 candidate = room.mPortals[0]->mCentre + towards;
    if (!room.ContainsPoint(candidate)) {
        return false;
    }
    point = candidate;
    return true;
}

// Keeps the three parts apart, because attenuation is logarithmic and must be taken once over the
// whole distance. At reference 100 a way of 1000 costs 2000, while two legs of 500 attenuated one
// by one would cost 1397 each, 2794 together.
void RoomGraphAddWay(PortalPairInfo& way, const PortalPairInfo& leg) {
    way.mDistance += leg.mDistance;
    way.mPenalty += leg.mPenalty;
    way.mPortalCost += leg.mPortalCost;
    way.mCacheValid = 0;
}

// The standard heap keeps its greatest element in front, so the reversed comparison brings up the
// node with the smallest mF.
bool RoomGraphHeapOrder(const KvRoomRouteNode* a, const KvRoomRouteNode* b) {
    return a->mF > b->mF;
}

} // namespace

// True when a ray through the room hits something between the points. The distance must be the
// length from one to the other, since it also scales the direction. A missing room or a leg no
// longer than the start step counts as clear.
bool KvSoundLegBlocked(KvSimRoom* room, const KvVector3& from, const KvVector3& to, float distance) {
    if (!room || !(distance > kRoomGraphStartStep)) {
        return false;
    }
    const KvVector3 direction = (to - from) * (1.0f / distance);
    KvRay ray(from + direction * kRoomGraphStartStep, direction);
    KvRayHitInfo hit;
    // Shortened by the step already taken, so the ray ends at the target: a leg of 5 is cast over
    // 4.99.
    return room->CastRay(ray, hit, distance - kRoomGraphStartStep, nullptr, kSoundRayMode, 0, 0);
}

// Zero up to the reference distance, then 2000 for each tenfold: twice the reference gives 602,
// ten times gives 2000.
int32_t KvSoundAttenuation(float distance, float reference) {
    if (!(distance > reference)) {
        return 0;
    }
    const double value =
        2000.0 *
        std::log10((static_cast<double>(distance) - reference) / static_cast<double>(reference) + 1.0);
    // A reference of zero or less makes the value infinite or not a number. The negated
    // comparisons catch both, before a cast to int32_t that would be undefined for them.
    if (!(reference > 0.0f) || !(value < kRoomGraphAttenuationCap)) {
        return kRoomGraphAttenuationCap;
    }
    return static_cast<int32_t>(value);
}

// The total is kept for one reference at a time, so whoever changes a part must clear mCacheValid.
// Penalty and portal cost are added as they are, without regard to distance.
int32_t PortalPairInfo::GetTotal(float reference) {
    if (mCacheValid && std::fabs(reference - mCacheReference) < 0.01f) {
        return mCachedTotal;
    }
    mCachedTotal = KvSoundAttenuation(mDistance, reference) + mPenalty + mPortalCost;
    mCacheReference = reference;
    mCacheValid = 1;
    return mCachedTotal;
}

// The cost of crossing the portal, on the same scale as attenuation because GetTotal adds the two.
// A kind of -1, set when there is no portal, falls to the default.
int32_t PropPortalInfo::GetRange() const {
    switch (mKind) {
    case kPortalKindIntactGlass:
        return 800;
    case kPortalKindClosedDoor:
        return 2400;
    case kPortalKindBrokenGlass:
        return 25;
    case kPortalKindOpenDoor:
        return 50;
    case kPortalKindLowOpening:
    case kPortalKindOpening:
        return 0;
    default:
        return kRoomGraphUnknownPortalCost;
    }
}

// An override replaces what the controller says. For a door the new state is taken from opening;
// for glass the override alone means broken, whatever opening holds.
void PropPortalInfo::ComputeKind(bool doorOverride, bool opening) {
    if (!mPortal) {
        mKind = -1;
        return;
    }
    const KvSimController* controller =
        mPortal->mControllers.GetCount() > 0 ? mPortal->mControllers[0] : nullptr;
    const IKvPortalControllerInfo& info = *gIKvPortalControllerInfo;
    if (controller && info.IsDoor(controller)) {
        const bool open = doorOverride ? opening : info.IsDoorOpen(controller);
        mKind = open ? kPortalKindOpenDoor : kPortalKindClosedDoor;
        return;
    }
    if (controller && info.IsGlass(controller)) {
        const bool broken = doorOverride || info.IsGlassBroken(controller);
        mKind = broken ? kPortalKindBrokenGlass : kPortalKindIntactGlass;
        return;
    }
    // A portal without an outline has height 0 and becomes a low opening. Both kinds of opening
    // cost nothing to cross.
    const float height = mPortal->mOutline ? mPortal->mOutline->mMax.z - mPortal->mOutline->mMin.z : 0.0f;
    mKind = height >= 1.25f ? kPortalKindOpening : kPortalKindLowOpening;
}

// Builds a square table in which the row is the portal come from and the column the portal gone
// to. With 3 portals the pair from 1 to 2 is at 1 * 3 + 2 = 5. The kinds must be set first, since
// measuring a leg reads them.
void RoomPortalInfo::Init(KvSimRoom* room) {
    mRoom = room;
    mPortalCount = room ? room->mPortals.GetCount() : 0;
    mPortals.assign(static_cast<size_t>(mPortalCount), PropPortalInfo());
    for (int32_t a = 0; a < mPortalCount; ++a) {
        mPortals[static_cast<size_t>(a)].mPortal = room->mPortals[a];
        mPortals[static_cast<size_t>(a)].ComputeKind(false, false);
    }
    const auto count = static_cast<size_t>(mPortalCount);
    mPairs.assign(count * count, PortalPairInfo());
    for (size_t a = 0; a < count; ++a) {
        for (size_t b = a + 1; b < count; ++b) {
            mPairs[a * count + b] = PointToPortal(mPortals[a].mPortal->mCentre, mPortals[b].mPortal);
        }
    }
    // The way back reuses distance and obstruction, so one ray serves both directions. Just the
    // crossing differs, as it belongs to the portal arrived at: from an open to a closed door
    // costs 2400, the other way 50.
    for (size_t a = 1; a < count; ++a) {
        for (size_t b = 0; b < a; ++b) {
            PortalPairInfo back = mPairs[b * count + a];
            back.mPortalCost = mPortals[b].GetRange();
            mPairs[a * count + b] = back;
        }
    }
}

// Null gives -1, like a portal that is not in this room.
int32_t RoomPortalInfo::FindPortal(const KvSimPortal* portal) const {
    for (int32_t i = 0; i < mPortalCount; ++i) {
        if (portal && mPortals[static_cast<size_t>(i)].mPortal == portal) {
            return i;
        }
    }
    return -1;
}

// Points into the table, so a change made through it stays, and Init makes it stale.
PortalPairInfo* RoomPortalInfo::FindPair(const KvSimPortal* from, const KvSimPortal* to) {
    const int32_t a = FindPortal(from);
    const int32_t b = FindPortal(to);
    if (a < 0 || b < 0) {
        return nullptr;
    }
    return &mPairs[static_cast<size_t>(a) * static_cast<size_t>(mPortalCount) + static_cast<size_t>(b)];
}

int32_t RoomPortalInfo::GetPortalCost(const KvSimPortal* portal) const {
    const int32_t index = FindPortal(portal);
    return index < 0 ? kRoomGraphNoRoute : mPortals[static_cast<size_t>(index)].GetRange();
}

// The crossing is charged on the way to a portal and not on the way from it, so a way through it
// to a point beyond pays once.
PortalPairInfo RoomPortalInfo::Leg(const KvVector3& point, const KvSimPortal* portal,
                                   bool towardsPortal) const {
    PortalPairInfo leg;
    const int32_t index = FindPortal(portal);
    if (index < 0 || mPortals[static_cast<size_t>(index)].mKind < 0) {
        leg.mPortalCost = kRoomGraphUnknownPortalCost;
        return leg;
    }
    const int32_t cost = mPortals[static_cast<size_t>(index)].GetRange();
    // A point on the portal itself has no direction to cast in, so the crossing is all that is
    // left.
    if (RoomGraphSamePoint(portal->mCentre, point)) {
        leg.mPortalCost = towardsPortal ? cost : 0;
        return leg;
    }
    const float distance = (portal->mCentre - point).Length();
    const KvVector3& from = towardsPortal ? point : portal->mCentre;
    const KvVector3& to = towardsPortal ? portal->mCentre : point;
    // An obstructed leg becomes dearer but stays usable, so a route may still lead through it.
    if (KvSoundLegBlocked(mRoom, from, to, distance)) {
        leg.mPenalty = kSoundObstructionPenalty;
    }
    leg.mDistance = distance;
    leg.mPortalCost = towardsPortal ? cost : 0;
    return leg;
}

PortalPairInfo RoomPortalInfo::PointToPortal(const KvVector3& point, const KvSimPortal* portal) const {
    return Leg(point, portal, true);
}

PortalPairInfo RoomPortalInfo::PortalToPoint(const KvSimPortal* portal, const KvVector3& point) const {
    return Leg(point, portal, false);
}

// Applies a new door or glass state to this room's table. A portal belongs to two rooms, so the
// caller has to update both.
bool RoomPortalInfo::UpdatePortalKind(const KvSimPortal* portal, bool opening) {
    const int32_t index = FindPortal(portal);
    if (index < 0) {
        return false;
    }
    PropPortalInfo& info = mPortals[static_cast<size_t>(index)];
    info.ComputeKind(true, opening);
    const int32_t cost = info.GetRange();
    const auto count = static_cast<size_t>(mPortalCount);
    for (size_t a = 0; a < count; ++a) {
        if (a == static_cast<size_t>(index)) {
            continue;
        }
        // Only the column of this portal changes: the ways leading from it to others pay for those
        // others.
        PortalPairInfo& pair = mPairs[a * count + static_cast<size_t>(index)];
        pair.mPortalCost = cost;
        // A cached total would still carry the old cost for as long as the reference stays.
        pair.Invalidate();
    }
    return true;
}

// The pair table is laid out by rows, from * count + to, with a separate entry for each direction.
// Rooms stand in the same order as in the scene.
struct KvRoomGraph::Body {
    int32_t mRoomCount = 0;
    std::vector<RoomPairInfo> mPairs;
    std::vector<RoomPortalInfo> mRooms;
};

KvRoomGraph::KvRoomGraph() : mNodePool("room route nodes", 1, 20, 1) {}

KvRoomGraph::~KvRoomGraph() {
    Release();
}

void KvRoomGraph::Release() {
    // Nodes go back to the pool before the rest is dropped. Without a search there are none, so
    // Release can be repeated.
    EndSearch();
    mBody.reset();
    mDoorChanges.reset();
    mRoofMaterials.clear();
}

int32_t KvRoomGraph::GetRoomCount() const {
    return mBody ? mBody->mRoomCount : 0;
}

int32_t KvRoomGraph::GraphIndex(const KvSimRoom* room) const {
    if (!mBody || !room || room->mGraphIndex < 0 || room->mGraphIndex >= mBody->mRoomCount) {
        return -1;
    }
    // Release does not reset the index kept in a room, so a room of an earlier scene may carry a
    // number that is in range. Comparing the pointer exposes it.
    return mBody->mRooms[static_cast<size_t>(room->mGraphIndex)].mRoom == room ? room->mGraphIndex : -1;
}

// The searches use the result without a test, so their indices must already be valid.
RoomPairInfo* KvRoomGraph::GetPair(int32_t from, int32_t to) {
    if (!mBody || from < 0 || to < 0 || from >= mBody->mRoomCount || to >= mBody->mRoomCount) {
        return nullptr;
    }
    return &mBody->mPairs[static_cast<size_t>(from) * static_cast<size_t>(mBody->mRoomCount) +
                          static_cast<size_t>(to)];
}

// Accepts the -1 of GraphIndex and answers null, which Update relies on.
RoomPortalInfo* KvRoomGraph::GetRoomInfo(int32_t index) {
    if (!mBody || index < 0 || index >= mBody->mRoomCount) {
        return nullptr;
    }
    return &mBody->mRooms[static_cast<size_t>(index)];
}

void KvRoomGraph::Build(KvSimScene& scene) {
    Release();
    mDoorChanges = std::make_unique<std::array<DoorChange, kRoomGraphDoorRecords>>();
    const int32_t count = scene.mRooms.GetCount();
    // The pair table grows with the square of the room count, so too many rooms leave the graph
    // without routes.
    if (count >= 1 && count <= kRoomGraphMaxRooms) {
        BuildRoutes(scene);
    }
    // Roofs do not depend on the routes: a map too large for them still has its rain.
    ProbeStructureRoofs(scene);
}

// The order matters: room tables first, then adjacency and direct portals, and the searches last,
// since they read both.
void KvRoomGraph::BuildRoutes(KvSimScene& scene) {
    const int32_t count = scene.mRooms.GetCount();
    mBody = std::make_unique<Body>();
    mBody->mRoomCount = count;
    const auto n = static_cast<size_t>(count);
    mBody->mRooms.resize(n);
    mBody->mPairs.resize(n * n);
    for (int32_t i = 0; i < count; ++i) {
        KvSimRoom* room = scene.mRooms[i];
        room->mGraphIndex = i;
        mBody->mRooms[static_cast<size_t>(i)].Init(room);
    }
    for (int32_t i = 0; i < count; ++i) {
        KvSimRoom* room = scene.mRooms[i];
        for (int32_t j = i + 1; j < count; ++j) {
            KvSimRoom* other = scene.mRooms[j];
            // Adjacency and direct portals are the same both ways, so the pair is filled once and
            // then copied to its mirror.
            RoomPairInfo& pair = *GetPair(i, j);
            for (KvSimRoom* neighbour : other->mNeighbours) {
                pair.mAdjacent = pair.mAdjacent || neighbour == room;
            }
            for (KvSimPortal* portal : room->mPortals) {
                const KvSimRoom* beyond = portal->mRoomA == room ? portal->mRoomB : portal->mRoomA;
                // Portals beyond the fixed number are left out of the pair. Adjacency does not
                // depend on them.
                if (beyond == other && pair.mDirectPortalCount < kRoomGraphDirectPortals) {
                    pair.mDirectPortals[static_cast<size_t>(pair.mDirectPortalCount++)] = portal;
                }
            }
            *GetPair(j, i) = pair;
        }
    }
    // Working arrays of the search, indexed by room. FindRoute refills them but does not size
    // them.
    mOpenOfRoom.assign(n, nullptr);
    mClosedG.assign(n, FLT_MAX);
    mAncestorStamp.assign(n, 0);
    std::vector<KvVector3> points(n);
    std::vector<uint8_t> hasPoint(n, 0);
    for (size_t i = 0; i < n; ++i) {
        hasPoint[i] = RoomGraphEndPoint(*scene.mRooms[static_cast<int32_t>(i)], points[i]) ? 1 : 0;
    }
    // One search stores both directions, so 4 rooms need 6 searches. A room without an end point
    // gets no route here but can still be passed through, as that needs just its portals.
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            if (hasPoint[static_cast<size_t>(i)] && hasPoint[static_cast<size_t>(j)]) {
                FindRoute(i, j, points[static_cast<size_t>(i)], points[static_cast<size_t>(j)],
                          kRoomGraphBuildReference);
            }
        }
    }
}

// The first portal to cross on the way from a to b. For the route 2, 5, 7 it is the one of the hop
// from 2 to 5. Null when there is no route or both rooms are the same.
KvSimPortal* KvRoomGraph::GetHopPortal(const KvSimRoom* a, const KvSimRoom* b) {
    const int32_t from = GraphIndex(a);
    const int32_t to = GraphIndex(b);
    if (from < 0 || to < 0 || from == to) {
        return nullptr;
    }
    const std::vector<int32_t>& route = GetPair(from, to)->mRoute;
    if (route.size() < 2) {
        return nullptr;
    }
    return GetPair(route[0], route[1])->mHopPortal;
}

// The estimated cost left to the goal. A stored route supplies its own total; otherwise half the
// distance between the box centres serves. Centres 100 apart give 50 for adjacent rooms and 4850
// for others.
float KvRoomGraph::Heuristic(int32_t from, int32_t goal, float reference) {
    RoomPairInfo& pair = *GetPair(from, goal);
    if (!pair.mRoute.empty()) {
        return static_cast<float>(pair.mHop.GetTotal(reference));
    }
    const KvVector3 a = RoomGraphBoxCentre(*mBody->mRooms[static_cast<size_t>(from)].mRoom);
    const KvVector3 b = RoomGraphBoxCentre(*mBody->mRooms[static_cast<size_t>(goal)].mRoom);
    return 0.5f * (a - b).Length() + (pair.mAdjacent ? 0.0f : kRoomGraphFarHeuristic);
}

// Finds the cheapest direct portal from one room to the next, and stores it with its way in the
// pair. That side effect matters: the following hop reads it to learn where it entered.
float KvRoomGraph::EdgeCost(int32_t from, int32_t previous, int32_t to, int32_t goal,
                            const KvVector3& startPoint, const KvVector3& goalPoint, float reference) {
    RoomPairInfo& pair = *GetPair(from, to);
    RoomPortalInfo& fromInfo = mBody->mRooms[static_cast<size_t>(from)];
    RoomPortalInfo& toInfo = mBody->mRooms[static_cast<size_t>(to)];
    const KvSimPortal* entry = previous < 0 ? nullptr : GetPair(previous, from)->mHopPortal;
    if (previous >= 0 && !entry) {
        return static_cast<float>(kRoomGraphNoRoute);
    }
    bool found = false;
    int32_t best = 0;
    PortalPairInfo bestWay;
    KvSimPortal* bestPortal = nullptr;
    for (int32_t k = 0; k < pair.mDirectPortalCount; ++k) {
        KvSimPortal* portal = pair.mDirectPortals[static_cast<size_t>(k)];
        PortalPairInfo way;
        if (previous < 0) {
            way = fromInfo.PointToPortal(startPoint, portal);
        } else {
            PortalPairInfo* inside = fromInfo.FindPair(entry, portal);
            if (!inside) {
                continue;
            }
            // Asked of the table entry before the copy, so that the cached total stays there for
            // later calls.
            inside->GetTotal(reference);
            // A copy, so that the leg to the goal point does not end up in the room's table.
            way = *inside;
            if (to == goal) {
                RoomGraphAddWay(way, toInfo.PortalToPoint(portal, goalPoint));
            }
        }
        const int32_t total = way.GetTotal(reference);
        // On a tie the earlier portal stays.
        if (!found || total < best) {
            found = true;
            best = total;
            bestWay = way;
            bestPortal = portal;
        }
    }
    if (!found) {
        return static_cast<float>(kRoomGraphNoRoute);
    }
    pair.mHop = bestWay;
    pair.mHopPortal = bestPortal;
    return static_cast<float>(best);
}

// Each node is also listed in mSearchNodes, which is how EndSearch finds it again even after it
// has left the heap. The caller still has to set mH and mF.
KvRoomRouteNode* KvRoomGraph::NewNode(int32_t room, KvRoomRouteNode* parent, float g) {
    KvRoomRouteNode* node = mNodePool.Get();
    node->mParent = parent;
    node->mChild = nullptr;
    node->mRoom = room;
    node->mPreviousRoom = parent ? parent->mRoom : -1;
    node->mG = g;
    mSearchNodes.push_back(node);
    return node;
}

// Gives each node back once. The pointers in mOpenOfRoom are stale from here on, until FindRoute
// clears them at its start.
void KvRoomGraph::EndSearch() {
    for (KvRoomRouteNode* node : mSearchNodes) {
        mNodePool.GiveBack(node);
    }
    mSearchNodes.clear();
    mOpen.clear();
}

// A best-first search over rooms, ordered by cost so far plus estimate. Success stores route and
// hops for both directions; failure leaves the stored routes as they were.
bool KvRoomGraph::FindRoute(int32_t start, int32_t goal, const KvVector3& startPoint,
                            const KvVector3& goalPoint, float reference) {
    const int32_t count = GetRoomCount();
    if (start < 0 || goal < 0 || start >= count || goal >= count || start == goal) {
        return false;
    }
    std::fill(mOpenOfRoom.begin(), mOpenOfRoom.end(), nullptr);
    std::fill(mClosedG.begin(), mClosedG.end(), FLT_MAX);
    KvRoomRouteNode* first = NewNode(start, nullptr, 0.0f);
    first->mH = Heuristic(start, goal, reference);
    first->mF = first->mG + first->mH;
    mOpen.push_back(first);
    mOpenOfRoom[static_cast<size_t>(start)] = first;
    while (!mOpen.empty()) {
        std::pop_heap(mOpen.begin(), mOpen.end(), RoomGraphHeapOrder);
        KvRoomRouteNode* node = mOpen.back();
        mOpen.pop_back();
        mOpenOfRoom[static_cast<size_t>(node->mRoom)] = nullptr;
        // The goal is accepted when it is taken from the heap, not when first reached, so a
        // cheaper way to it can still replace the first.
        if (node->mRoom == goal) {
            std::vector<int32_t> route;
            // The parents lead from goal to start, for example 7, 5, 2, so the list is reversed
            // afterwards.
            for (KvRoomRouteNode* step = node; step; step = step->mParent) {
                if (step->mParent) {
                    step->mParent->mChild = step;
                }
                route.push_back(step->mRoom);
            }
            std::reverse(route.begin(), route.end());
            GetPair(start, goal)->mRoute = route;
            GetPair(goal, start)->mRoute.assign(route.rbegin(), route.rend());
            // The hops back must be filled before they can be summed. Both sums come last, as each
            // overwrites the hop between the two ends.
            FillReverseHops(route, startPoint, goalPoint);
            SumHops(route);
            std::vector<int32_t> back(route.rbegin(), route.rend());
            SumHops(back);
            EndSearch();
            return true;
        }
        // A new stamp marks the rooms of this path without clearing the array for each node.
        ++mStamp;
        int32_t ancestors = 0;
        for (KvRoomRouteNode* up = node; up && ancestors < kRoomGraphMaxAncestors;
             up = up->mParent, ++ancestors) {
            mAncestorStamp[static_cast<size_t>(up->mRoom)] = mStamp;
        }
        for (int32_t k = 0; k < count; ++k) {
            const auto index = static_cast<size_t>(k);
            // Rooms already on the way here are skipped, which keeps the path from looping.
            if (mAncestorStamp[index] == mStamp || !GetPair(node->mRoom, k)->mAdjacent) {
                continue;
            }
            // A room with fewer than two portals cannot be passed through, so it is of use only as
            // the goal.
            if (k != goal && mBody->mRooms[index].mPortalCount < 2) {
                continue;
            }
            const float g = node->mG + EdgeCost(node->mRoom, node->mPreviousRoom, k, goal, startPoint,
                                                goalPoint, reference);
            KvRoomRouteNode* open = mOpenOfRoom[index];
            // Another way into the room that costs no more makes this one pointless. A lower cost,
            // however, opens even a closed room again.
            if ((open && open->mG <= g) || mClosedG[index] <= g) {
                continue;
            }
            KvRoomRouteNode* next = NewNode(k, node, g);
            next->mH = Heuristic(k, goal, reference);
            next->mF = next->mG + next->mH;
            if (open) {
                mClosedG[index] = std::min(mClosedG[index], open->mG);
                mOpen.erase(std::find(mOpen.begin(), mOpen.end(), open));
                // Erasing from the middle breaks the heap order, so it is rebuilt before the new
                // node is pushed.
                std::make_heap(mOpen.begin(), mOpen.end(), RoomGraphHeapOrder);
            }
            mOpen.push_back(next);
            std::push_heap(mOpen.begin(), mOpen.end(), RoomGraphHeapOrder);
            mOpenOfRoom[index] = next;
        }
        const auto own = static_cast<size_t>(node->mRoom);
        mClosedG[own] = std::min(mClosedG[own], node->mG);
    }
    EndSearch();
    return false;
}

// Uses the portals chosen on the way there. For the route 2, 5, 7 it fills 7 to 5 from the goal
// point, then 5 to 2 from portal to portal and on to the start point.
void KvRoomGraph::FillReverseHops(const std::vector<int32_t>& route, const KvVector3& startPoint,
                                  const KvVector3& goalPoint) {
    // Crossings are only ever found in the direction a search walks, so the way back would
    // otherwise cross every portal of the route for nothing.
    const size_t length = route.size();
    // Runs from the goal's end, because each step reads the hop portal that the step before has
    // just stored.
    for (size_t k = length - 1; k > 0; --k) {
        const int32_t from = route[k];
        const int32_t to = route[k - 1];
        KvSimPortal* portal = GetPair(to, from)->mHopPortal;
        RoomPortalInfo& fromInfo = mBody->mRooms[static_cast<size_t>(from)];
        PortalPairInfo way;
        if (k == length - 1) {
            way = fromInfo.PointToPortal(goalPoint, portal);
        } else {
            const PortalPairInfo* inside = fromInfo.FindPair(GetPair(route[k + 1], from)->mHopPortal, portal);
            if (inside) {
                way = *inside;
            } else {
                way.mPortalCost = kRoomGraphNoRoute;
            }
        }
        // A route of two rooms is both first and last step, so its single hop holds both legs.
        if (k == 1) {
            RoomGraphAddWay(way, mBody->mRooms[static_cast<size_t>(to)].PortalToPoint(portal, startPoint));
        }
        way.mCacheValid = 0;
        RoomPairInfo& pair = *GetPair(from, to);
        pair.mHop = way;
        pair.mHopPortal = portal;
    }
}

// Adds up the hops of a route and stores the sum in the pair of its two ends. Distances are joined
// before attenuation: 300 and 700 count as 1000. The route must not be empty.
void KvRoomGraph::SumHops(const std::vector<int32_t>& route) {
    PortalPairInfo sum;
    for (size_t k = 1; k < route.size(); ++k) {
        RoomGraphAddWay(sum, GetPair(route[k - 1], route[k])->mHop);
    }
    sum.mCacheValid = 0;
    GetPair(route.front(), route.back())->mHop = sum;
}

void KvRoomGraph::ScheduleDoorChange(KvSimController* door, bool opening) {
    ScheduleDoorChange(door, opening, gKvClock ? gKvClock->GetGameTime() : 0.0f);
}

void KvRoomGraph::ScheduleDoorChange(KvSimController* door, bool opening, float now) {
    if (!door || !mDoorChanges || !mBody) {
        return;
    }
    KvSimPortal* portal = nullptr;
    // The portal stands in the tables of both its rooms; the first match is kept.
    for (const RoomPortalInfo& room : mBody->mRooms) {
        for (const PropPortalInfo& info : room.mPortals) {
            if (!portal && info.mPortal->mControllers.GetCount() > 0 &&
                info.mPortal->mControllers[0] == door) {
                portal = info.mPortal;
            }
        }
    }
    if (!portal) {
        return;
    }
    DoorChange* record = nullptr;
    // A door with a change still pending reuses its record, so the latest state replaces the older
    // one.
    for (DoorChange& change : *mDoorChanges) {
        if (change.mPortal && change.mDoor == door) {
            record = &change;
        }
    }
    for (DoorChange& change : *mDoorChanges) {
        // A record without a portal is free. When none is left the change is not taken up.
        if (!record && !change.mPortal) {
            record = &change;
        }
    }
    if (!record) {
        return;
    }
    const IKvPortalControllerInfo& info = *gIKvPortalControllerInfo;
    const bool isDoor = info.IsDoor(door);
    record->mIsDoor = isDoor ? 1 : 0;
    record->mDoor = door;
    record->mRoomA = portal->mRoomA;
    record->mRoomB = portal->mRoomB;
    record->mPortal = portal;
    record->mOpening = opening ? 1 : 0;
    // With now at 10, glass and the like apply at 11.5, a closed door at 10.5 when opening and 11
    // otherwise, and a door already open at 10.
    if (!isDoor) {
        record->mApplyTime = now + 1.5f;
    } else if (!info.IsDoorOpen(door)) {
        record->mApplyTime = now + (opening ? 0.5f : 1.0f);
    } else {
        record->mApplyTime = now;
    }
}

void KvRoomGraph::Update(float gameTime) {
    if (!mDoorChanges) {
        return;
    }
    for (DoorChange& change : *mDoorChanges) {
        // A change due exactly at gameTime is applied in this call.
        if (!change.mPortal || change.mApplyTime > gameTime) {
            continue;
        }
        // Both sides hold their own table. A side without a room, or one outside the graph, is
        // passed over.
        for (const KvSimRoom* room : {change.mRoomA, change.mRoomB}) {
            if (RoomPortalInfo* info = GetRoomInfo(GraphIndex(room))) {
                info->UpdatePortalKind(change.mPortal, change.mOpening != 0);
            }
        }
        // Comes after both tables are rewritten, so the sounds meet the new costs.
        gIOruSoundMgr->RepropagateSounds();
        change = DoorChange();
    }
}

// A valid index also returns a free record, so its mPortal tells whether a change is pending.
const KvRoomGraph::DoorChange* KvRoomGraph::GetDoorChange(int32_t index) const {
    if (!mDoorChanges || index < 0 || index >= kRoomGraphDoorRecords) {
        return nullptr;
    }
    return &(*mDoorChanges)[static_cast<size_t>(index)];
}
