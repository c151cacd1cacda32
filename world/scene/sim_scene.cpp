/*
 * Holds the rooms, portals and transition lines of the running simulation and answers where a
 * point stands or which object has a given name or id. Objects are filed in the name tables as
 * they are added. Probing for floors carries the rest: the route step uses it to place the way
 * point behind a doorway, and new transition lines use it to find the two levels they join. One
 * helper numbers the lines and links them to both levels, so the levels must exist before lines
 * are added.
 */
#include "world/scene/sim_scene.h"

#include <memory>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/scene/sim_settings.h"

KvSimScene* gKvSimScene = nullptr;

void KvSimScene::Create() {
    if (!gKvSimScene) {
        gKvSimScene = new KvSimScene();
    }
}

void KvSimScene::Destroy() {
    delete gKvSimScene;
    gKvSimScene = nullptr;
}

KvSimScene::~KvSimScene() {
    // What refers to rooms and portals goes first, the rooms last.
    for (KvSimStructure* structure : mStructures) {
        delete structure;
    }
    for (KvTransitionLine* line : mTransitionLines) {
        delete line;
    }
    for (KvSimPortal* portal : mPortals) {
        delete portal;
    }
    for (KvSimRoom* room : mRooms) {
        delete room;
    }
}

const KvString& KvSimNameOf(const KvSimRoom* room) {
    // Static because the function returns a reference, which has to outlive the call.
    static const KvString kNoSourceName("");
    return room->mMapRoom ? room->mMapRoom->mName : kNoSourceName;
}

const KvString& KvSimNameOf(const KvSimPortal* portal) {
    return portal->mName;
}

void KvSimLogNameTableFull(const char* what, int32_t size, const KvString& name) {
    KvLog("KvSimScene: the ", what, " table is full at ", size, "; ", what, " ", name,
          " and any later ones are found by a slower search");
}

bool KvSimScene::AddRoom(KvSimRoom* room) {
    if (mRooms.Add(room) < 0) {
        delete room;
        return false;
    }
    // Filed under the name the room has now. If that name changes later, the room must be unfiled
    // under the old one and filed again, as Unload does.
    mRoomTable.File(room);
    return true;
}

bool KvSimScene::AddPortal(KvSimPortal* portal) {
    if (mPortals.Add(portal) < 0) {
        delete portal;
        return false;
    }
    mPortalTable.File(portal);
    return true;
}

KvSimRoom* KvSimScene::FindRoom(const KvString& name) const {
    return mRoomTable.Find(name, mRooms);
}

KvSimRoom* KvSimScene::FindRoomById(uint16_t id) const {
    // Rooms are numbered as the map lists them, so the id is nearly always the room's place; the
    // soldiers and vehicles look theirs up every frame.
    if (static_cast<int32_t>(id) < mRooms.GetCount() && mRooms[id] && mRooms[id]->mId == id) {
        return mRooms[id];
    }
    // Covers lists in which a room's id is not its index.
    for (KvSimRoom* room : mRooms) {
        if (room->mId == id) {
            return room;
        }
    }
    return nullptr;
}

KvSimPortal* KvSimScene::FindPortal(const KvString& name) const {
    return mPortalTable.Find(name, mPortals);
}

// The one search behind FindLevelAt and FindRoomAt, so both agree on the floor. The room is set
// only together with a level and is null when no floor is found.
KvSimLevel* KvSimScene::FindFloor(const KvVector3& point, KvSimRoom*& room) const {
    room = nullptr;
    KvSimLevel* best = nullptr;
    float bestLowest = -FLT_MAX;
    for (KvSimRoom* candidate : mRooms) {
        if (!candidate->ContainsPoint(point)) {
            continue;
        }
        const KvFloorTriangle* triangle = nullptr;
        float height = 0.0f;
        KvSimLevel* level = candidate->FindFloorAt(point, triangle, height);
        if (!level || !triangle) {
            continue;
        }
        // Compares the lowest corners of the triangles, not the heights at the point: a slope
        // running from 2 to 5 ranks as 2 and loses to a flat floor at 3.
        if (!best || triangle->mMinZ > bestLowest) {
            best = level;
            bestLowest = triangle->mMinZ;
            room = candidate;
        }
    }
    return best;
}

KvSimLevel* KvSimScene::FindLevelAt(const KvVector3& point) const {
    KvSimRoom* room = nullptr;
    return FindFloor(point, room);
}

KvSimRoom* KvSimScene::FindRoomAt(const KvVector3& point) const {
    KvSimRoom* room = nullptr;
    FindFloor(point, room);
    return room;
}

// A breadth-first search over the rooms picks the route with the fewest doorways, not the shortest
// walk. Only the first doorway of that route matters; the rest turns it into a point on its far
// side. A null level means the start room is looked up from the position.
bool KvSimScene::NextPortalPoint(const KvVector3& from, const KvSimLevel* level, const KvVector3& target,
                                 float beyond, float reach, KvCoverPoint& point,
                                 KvSimLevel*& nextLevel) const {
    nextLevel = nullptr;
    KvSimRoom* start = level ? level->mRoom : FindRoomAt(from);
    KvSimRoom* goal = FindRoomAt(target);
    if (!start || !goal || start == goal) {
        return false;
    }
    // Rooms by the doorways they share, nearest first; each room remembers the first doorway of
    // the way that reached it.
    struct Reached {
        KvSimRoom* mRoom;
        KvSimPortal* mFirst;
    };
    // Serves as both the queue and the list of rooms already seen: the loop reads forward by index
    // while new rooms are appended.
    std::vector<Reached> reached{{start, nullptr}};
    KvSimPortal* first = nullptr;
    for (size_t i = 0; i < reached.size() && !first; ++i) {
        // Copied rather than referenced, because the push_back below may move the vector's
        // storage.
        const Reached at = reached[i];
        for (int32_t p = 0; p < at.mRoom->mPortals.GetCount(); ++p) {
            KvSimPortal* portal = at.mRoom->mPortals[p];
            // A window counts as a way through only when it is marked as a door as well.
            if (!portal || (portal->mWindow && !portal->mDoor)) {
                continue;
            }
            KvSimRoom* other = portal->mRoomA == at.mRoom ? portal->mRoomB : portal->mRoomA;
            const bool known = std::any_of(reached.begin(), reached.end(),
                                           [other](const Reached& r) { return r.mRoom == other; });
            if (!other || known) {
                continue;
            }
            // The first doorway is handed down the route. With doorway 1 from the start to room B
            // and doorway 2 from B to room C, B is stored with 1 and C inherits 1, so a goal in C
            // answers doorway 1.
            reached.push_back({other, at.mFirst ? at.mFirst : portal});
            if (other == goal) {
                first = reached.back().mFirst;
                break;
            }
        }
    }
    if (!first) {
        return false;
    }
    const KvVector3& centre = first->mCentre;
    // Reach is measured in plan; a difference in height does not count.
    const float tx = target.x - centre.x;
    const float ty = target.y - centre.y;
    if (tx * tx + ty * ty <= reach * reach) {
        return false;
    }
    KvSimRoom* next = first->mRoomA == start ? first->mRoomB : first->mRoomA;
    KvVector3 n = first->mPlane.Normal();
    n.z = 0.0f;
    const float length2 = n.x * n.x + n.y * n.y;
    // An opening that lies flat, such as a hatch, has no direction left once z is dropped. Written
    // as a negated test so that a NaN is refused too.
    if (!(length2 > 0.0f)) {
        return false;
    }
    n = n * (1.0f / std::sqrt(length2));
    // The side away from where the walk comes from.
    if ((centre.x - from.x) * n.x + (centre.y - from.y) * n.y < 0.0f) {
        n = n * -1.0f;
    }
    // The earlier exits leave the caller's point untouched; from here on it is overwritten even if
    // the result is false.
    point = KvCoverPoint();
    point.mPosition = centre + n * beyond;
    KvSimLevel* found = FindLevelAt(point.mPosition);
    // The offset point may miss the next room's floors or land in a third room. The doorway's
    // centre and the next room's first level then stand in for it.
    if (!found || found->mRoom != next) {
        point.mPosition = centre;
        found = next && next->mLevels.GetCount() > 0 ? next->mLevels[0] : nullptr;
    }
    const KvFloorTriangle* triangle = nullptr;
    float height = 0.0f;
    // Without a floor below, the point keeps the height it had.
    if (found && found->FindFloorBelow(point.mPosition, triangle, height)) {
        point.mPosition.z = height;
    }
    nextLevel = found;
    return found != nullptr;
}

void KvSimScene::KeepLine(KvTransitionLine* line, KvSimLevel* first, KvSimLevel* second) {
    line->mFirstLevel = first;
    line->mSecondLevel = second;
    // Taken before the line is added, when the count equals the place the line will get.
    line->mIndex = mTransitionLines.GetCount();
    first->mTransitionLines.Add(line);
    second->mTransitionLines.Add(line);
    if (mTransitionLines.Add(line) < 0) {
        first->mTransitionLines.SetSize(first->mTransitionLines.GetCount() - 1);
        second->mTransitionLines.SetSize(second->mTransitionLines.GetCount() - 1);
        delete line;
    }
}

void KvSimScene::AddTransitionLine(const KvString& name, const KvVector3& p, const KvVector3& q) {
    auto line = std::make_unique<KvTransitionLine>();
    line->mName = name;
    line->mLadder = name.Contains("ladder") ? 1 : 0;
    line->SetEnds(XY(p), XY(q));
    const KvVector3 middle = (p + q) * 0.5f;
    const KvVector3 offset(line->mNormal.x * 0.5f, line->mNormal.y * 0.5f, 0.0f);
    // Index 0 is the side the normal points to, and levels and floors below keep that order. For a
    // line from (0,0,0) to (2,0,0) the probes are (1,0.5,0) and (1,-0.5,0), in the order the
    // normal decides.
    const KvVector3 probes[2] = {middle + offset, middle - offset};
    KvSimLevel* levels[2] = {FindLevelAt(probes[0]), FindLevelAt(probes[1])};
    if (!levels[0] || !levels[1]) {
        std::ostringstream text;
        text << "SIMSCENE ERROR: KvTransitionLine " << name << " cannot find a point on one of its levels:";
        for (int side = 0; side < 2; ++side) {
            if (levels[side]) {
                text << " found level " << levels[side]->mName;
            } else {
                text << " point " << probes[side] << " bad";
            }
        }
        KvLog(text.str());
        return;
    }
    if (levels[0] == levels[1]) {
        KvLog("SIMSCENE ERROR: KvTransitionLine ", name, " found the same level ", levels[0]->mName,
              " on both sides");
        return;
    }
    KvVector3 floors[2];
    bool ok = true;
    // Both sides are tried before giving up, so the log names each level that lacks a floor.
    for (int side = 0; side < 2; ++side) {
        if (!levels[side]->GetFloorPoint(probes[side], floors[side])) {
            KvLog("SIMSCENE ERROR: KvTransitionLine ", name, " cannot find a floor polygon in level ",
                  levels[side]->mName);
            ok = false;
        }
    }
    if (!ok) {
        return;
    }
    // The second level's floor is passed first, the same order AddPortalTransitionLines uses.
    line->SetFloorPoints(floors[1], floors[0]);
    float height = 0.0f;
    const KvFloorTriangle* triangle = nullptr;
    if (!levels[0]->FindFloorNearest(probes[0], height, triangle)) {
        height = 0.0f;
    }
    line->mHeight = height;
    KeepLine(line.release(), levels[0], levels[1]);
}

void KvSimScene::AddPortalTransitionLines(KvSimPortal* portal) {
    if (!portal || !portal->mRoomA || !portal->mRoomB) {
        return;
    }
    KvFootprintBox footprint;
    portal->GetFootprint(footprint);
    const KvVector3 f = footprint.mFacing;
    KvVector2 a = footprint.mA;
    KvVector2 b = footprint.mB;
    KvVector3 centre = (footprint.mMin + footprint.mMax) * 0.5f;
    // Refuses openings whose facing is tilted more than about 45 degrees from level, since the
    // sine of 45 degrees is about 0.707. A NaN fails this test as well.
    if (!(std::fabs(f.z) <= 0.707f)) {
        return;
    }
    KvVector2 g(-f.x, -f.y);
    const float flat = KvVector2::Dot(g, g);
    // A unit facing that passed the tilt test still has a plan part, so this catches a zero facing
    // before the division.
    if (!(flat > 0.0f)) {
        return;
    }
    g = g * (1.0f / std::sqrt(flat));
    if (std::fabs(f.z) > 0.05f) {
        // A sloped opening: its line moves back along the facing by the rise over the box.
        const float alpha = AngleBetweenUnitVectors(-f, KvVector3(g.x, g.y, 0.0f));
        // The perpendicular of the opening's direction in plan, turned below to lean the same way
        // as the facing.
        KvVector2 m(footprint.mDirection.y, -footprint.mDirection.x);
        if (KvVector2::Dot(m, KvVector2(f.x, f.y)) < 0.0f) {
            m = -m;
        }
        const float shift = -std::tan(alpha) * (footprint.mMax.y - footprint.mMin.y) * 0.5f;
        a = a + m * shift;
        b = b + m * shift;
        // Only x and y follow the moved line; z stays at the middle of the box, which is the
        // height the probes use.
        centre.x = (a.x + b.x) * 0.5f;
        centre.y = (a.y + b.y) * 0.5f;
    }
    const KvVector3 step(g.x * 0.5f, g.y * 0.5f, 0.0f);
    // Room A is searched on the side against the facing and room B on the side along it, each half
    // a metre from the centre.
    KvSimLevel* first = portal->mRoomA->FindLevelAt(centre + step);
    KvSimLevel* second = portal->mRoomB->FindLevelAt(centre - step);
    if (!first || !second) {
        return;
    }
    const float width = std::sqrt(KvVector2::Dot(b - a, b - a));
    // Rounded down, so pieces are at least one depth wide unless the whole opening is narrower.
    // With a depth of 2, a width of 5 gives two pieces of 2.5 and a width of 1 gives one piece of
    // 1.
    float pieces = std::floor(width / KvSimSettings::Get().mPortalLineDepth);
    // Absurd openings still make a bounded number of lines.
    pieces = pieces < 1.0f ? 1.0f : std::fmin(pieces, 1024.0f);
    const int32_t count = static_cast<int32_t>(pieces);
    for (int32_t n = 0; n < count; ++n) {
        const KvVector2 from = a + (b - a) * (static_cast<float>(n) / pieces);
        const KvVector2 to = a + (b - a) * (static_cast<float>(n + 1) / pieces);
        auto line = std::make_unique<KvTransitionLine>(from, to);
        const KvVector3 middle((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, centre.z);
        KvVector3 firstFloor;
        KvVector3 secondFloor;
        // A piece lacking a floor on either side is left out, while the other pieces still get
        // their lines.
        if (!first->GetFloorPoint(middle + step, firstFloor) ||
            !second->GetFloorPoint(middle - step, secondFloor)) {
            continue;
        }
        line->SetFloorPoints(secondFloor, firstFloor);
        // The pieces share one orientation: the normal points to room A's side.
        if (KvVector2::Dot(line->mNormal, g) < 0.0f) {
            line->FlipNormal();
        }
        line->mHeight = std::fmax(firstFloor.z, secondFloor.z);
        line->mName = portal->mName;
        KeepLine(line.release(), first, second);
    }
}
