/*
 * Builds the mini map of the watched soldier's floor as arrays of line vertices, unit points and
 * threat sectors. Update runs once a frame: it empties the counts, takes centre, rotation and
 * scale from the view, moves the plan cursor on, and then lets the draw steps add to the arrays
 * through AddLine and AddUnit, which project world points to the screen. Messages change the zoom,
 * the markers and the plan cursor between frames. The cursor and the zoom are also what the saved
 * block holds.
 */
#include "simulation/sim_mini_map.h"

#include <algorithm>
#include <cmath>

#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "foundation/maths/intersection_2d.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// 22.5 degrees, so sixteen sectors make a full turn.
constexpr float kSector = kPi / 8.0f;
// The two steps are reciprocal, 2/3 and 3/2, so zooming in once and out once comes back to the
// same zoom.
constexpr float kZoomInStep = 2.0f / 3.0f;
constexpr float kZoomOutStep = 1.5f;
constexpr float kZoomInLimit = 0.06f;
constexpr float kZoomOutLimit = 1.0f;
// Names ending in 2 are squared distances, compared without a square root: 0.5 is a length of
// about 0.71, 4 a reach of 2, and 1000000 a distance of 1000. kSensorRange is a plain distance.
constexpr float kShortestSegment2 = 0.5f;
constexpr float kWaypointReach2 = 4.0f;
constexpr float kLevelProbe = 0.01f;
constexpr float kAreaProbe = 0.1f;
constexpr float kSensorRange = 20.0f;
constexpr float kFarthest2 = 1000000.0f;
constexpr float kStairMark = 0.6f;
constexpr uint16_t kEdgeOffMap = 0x20;
constexpr int32_t kSensorItemType = 5;
constexpr int32_t kPassed = 1;

uint8_t MiniMapConsoleDumpPlan(KvConsoleVariable*, int32_t, const char**) {
    // A request flag that stays up until DrawPlan gets to its end and lowers it.
    gDumpPlanActive = true;
    return 1;
}

bool MiniMapOnDedicatedServer() {
    return gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
}

// Without a rules manager the state is 0, which differs from kPassed, so objectives then count as
// pending.
int32_t MiniMapCodeState(int32_t code) {
    return gOruRulesMgr ? gOruRulesMgr->GetCodeState(code) : 0;
}

KvSimLevel* MiniMapLevelAt(const KvVector3& point) {
    return gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
}

// Brings an angle into [0, 2 pi].
float MiniMapWrap(float a) {
    // Whole turns are added or taken off one at a time: -pi / 2 becomes 3 pi / 2, while exactly 2
    // pi is left as it is.
    while (a < 0.0f) {
        a += kTwoPi;
    }
    while (a > kTwoPi) {
        a -= kTwoPi;
    }
    return a;
}

// The angle from +x to the vector over the whole turn, growing clockwise seen from above.
float MiniMapHeading(float x, float y) {
    float a = AngleBetweenVectors2D(KvVector2(1.0f, 0.0f), KvVector2(x, y));
    // The angle between two vectors does not tell the sides of the x axis apart, so the side with
    // positive y is mirrored: (0, -1) gives pi / 2 and (0, 1) gives 3 pi / 2.
    if (y > 0.0f) {
        a = kTwoPi - a;
    }
    return a;
}

} // namespace

// The arrays get their full size here and are then filled by index, with separate counts saying
// how much is in use. The display and state managers must exist by now, because ReadMapRect and
// RegisterHandlers call them without a null test.
SimMiniMap::SimMiniMap()
    : mLineVertices(kMaxLineVertices), mLineStyles(kMaxLineVertices), mUnitPoints(kMaxUnits),
      mUnitStyles(kMaxUnits), mShotPoints(kMaxShotPoints), mThreatSectors(kSectorCount) {
    // Static, so the command object is made once however many maps are built.
    static KvConsoleCommand dumpPlan("DumpPlan", MiniMapConsoleDumpPlan, 0, false);
    ReadMapRect();
    RegisterHandlers();
}

// The handlers hold a pointer to this map and have to go before it does.
SimMiniMap::~SimMiniMap() {
    UnregisterHandlers();
    mMarkers.RemoveAll();
}

// Does nothing on a dedicated server, on a second call or before there is a message manager. The
// flag set at the end is what lets UnregisterHandlers run.
void SimMiniMap::RegisterHandlers() {
    if (MiniMapOnDedicatedServer() || mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    using Handler = KvGameMessageHandler<SimMiniMap>;
    gKvGameMessageMgr->RegisterProcessor(kMsgID_MapZoomIn, new Handler(this, &SimMiniMap::HandleZoomIn), 0,
                                         1);
    gKvGameMessageMgr->RegisterProcessor(kMsgID_MapZoomOut, new Handler(this, &SimMiniMap::HandleZoomOut), 0,
                                         1);
    gKvGameMessageMgr->RegisterProcessor(kMsgID_ResetManagers, new Handler(this, &SimMiniMap::HandleReset), 0,
                                         1);
    gKvGameMessageMgr->RegisterProcessor(kMsgID_ObservedObject,
                                         new Handler(this, &SimMiniMap::HandleObserved), 0, 1);
    gKvGameMessageMgr->RegisterProcessor(kMsgID_AddMapMarker, new Handler(this, &SimMiniMap::HandleAddMarker),
                                         0, 1);
    gKvGameMessageMgr->RegisterProcessor(kMsgID_RemoveMapMarker,
                                         new Handler(this, &SimMiniMap::HandleRemoveMarker), 0, 1);
    mHandlersRegistered = 1;
}

void SimMiniMap::UnregisterHandlers() {
    if (!mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    // This list must match the ids registered above; one left out would keep a handler aimed at a
    // destroyed map.
    for (uint16_t id : {kMsgID_MapZoomIn, kMsgID_MapZoomOut, kMsgID_ResetManagers, kMsgID_ObservedObject,
                        kMsgID_AddMapMarker, kMsgID_RemoveMapMarker}) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mHandlersRegistered = 0;
}

// ---- the plan ----

const std::vector<SetupFileDefaultPlanPoint>* SimMiniMap::Plan() {
    // Gives the points of the first default plan. A missing mission, setup or plan and an empty
    // plan all come back as null, so a caller with a pointer can count on at least one waypoint.
    // The points belong to the mission, so the pointer is fetched anew for each use.
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!mission || !mission->mSetup || mission->mSetup->mDefaultPlans.GetCount() == 0) {
        return nullptr;
    }
    const std::vector<SetupFileDefaultPlanPoint>& points = mission->mSetup->mDefaultPlans[0].mPoints;
    return points.empty() ? nullptr : &points;
}

bool SimMiniMap::IsPending(const SetupFileDefaultPlanPoint& waypoint) {
    return MiniMapCodeState(waypoint.mScriptId) != kPassed;
}

// No plan, a negative cursor and a cursor at or past the size all count as the end. That lets
// INT32_MAX mean the end for a plan of any length.
bool SimMiniMap::IsPlanCursorAtEnd() const {
    const auto* plan = Plan();
    return !plan || mPlanCursor < 0 || static_cast<size_t>(mPlanCursor) >= plan->size();
}

// False when either level is unknown, so nothing is drawn for a place without a level.
bool SimMiniMap::OnFloor(const KvSimLevel* level) const {
    return level && mFloorLevel && level->SharesPlanFloorWith(*mFloorLevel);
}

// Looks from the cursor onwards and moves it past a waypoint that lies within 2 units of the view,
// even if the ones between were missed: with the cursor at 1 and the view at waypoint 3 it becomes
// 4. An objective still pending ends the search, so the cursor cannot pass it.
void SimMiniMap::AdvancePlan(const KvVector3& view) {
    const auto* plan = Plan();
    if (!plan) {
        return;
    }
    // A negative cursor would turn into a huge index in the cast, hence the lower bound of 0.
    for (size_t i = static_cast<size_t>(std::max(mPlanCursor, 0)); i < plan->size(); ++i) {
        const SetupFileDefaultPlanPoint& w = (*plan)[i];
        if (!w.mAssociatedObjective.IsEmpty()) {
            if (IsPending(w)) {
                // The name is fetched while the label is empty and then kept; the label is cleared
                // once the objective has passed, which makes room for the next name.
                if (mLabel.Length() == 0 && gOruRulesMgr) {
                    mLabel = gOruRulesMgr->GetCodeName(w.mScriptId);
                }
                return;
            }
            mLabel.Clear();
        }
        const KvVector3 d = view - w.mPos;
        if (d.x * d.x + d.y * d.y + d.z * d.z < kWaypointReach2) {
            mPlanCursor = static_cast<int32_t>(std::min(i + 1, plan->size()));
        }
    }
}

// ---- the frame ----

void SimMiniMap::ReadMapRect() {
    float top = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // With no rectangle from the display manager the map shrinks to a zero rectangle.
    if (!gIOruDisplayMgr->GetMapRect(top, left, right, bottom)) {
        top = left = right = bottom = 0.0f;
    }
    // Sorted, because the tests against the rectangle need the smaller corner first, whichever way
    // round the edges were given.
    mRectMin = KvVector2(std::min(left, right), std::min(top, bottom));
    mRectMax = KvVector2(std::max(left, right), std::max(top, bottom));
    const float halfWidth = (mRectMax.x - mRectMin.x) * 0.5f;
    const float halfHeight = (mRectMax.y - mRectMin.y) * 0.5f;
    // The same rectangle measured from its middle. DrawFloorPlan compares rooms with it before the
    // offset to the map's place on the screen is added.
    mViewExtents[0] = -halfWidth;
    mViewExtents[1] = -halfHeight;
    mViewExtents[2] = halfWidth;
    mViewExtents[3] = halfHeight;
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    // Without a usable video size the earlier one stays, which keeps a zero out of the divisions
    // below.
    if (options && options->mVideoWidth > 0 && options->mVideoHeight > 0) {
        mScreenWidth = static_cast<float>(options->mVideoWidth);
        mScreenHeight = static_cast<float>(options->mVideoHeight);
    }
    // World units to fractions of the screen. At a width of 800 and a zoom of 0.5 one unit is
    // 1/400 of the width, or 2 pixels, so a smaller zoom value shows things larger.
    mScaleX = 1.0f / (mScreenWidth * mZoom);
    mScaleY = 1.0f / (mScreenHeight * mZoom);
}

// Moves the point relative to the centre, turns it, scales it and shifts it to the middle of the
// rectangle. With the aim along +y the rotation is pi: a point ahead then gets a negative sy and a
// point towards +x a positive sx, so ahead is at the smaller y and right stays right. It relies on
// the centre, rotation and scale that Update has set for the frame.
KvVector2 SimMiniMap::Project(float x, float y) const {
    const float dx = x - mCentre[0];
    const float dy = y - mCentre[1];
    const float sx = -(dx * mRotCos - dy * mRotSin) * mScaleX;
    const float sy = (dx * mRotSin + dy * mRotCos) * mScaleY;
    return KvVector2((mRectMin.x + mRectMax.x) * 0.5f + sx, (mRectMin.y + mRectMax.y) * 0.5f + sy);
}

// The order matters. The scale must be read before the watched radius is converted, and the
// centre, rotation and floor level must be set before the first draw step. The counts are zeroed
// ahead of the early return, so with no human to watch there are no lines or units left over from
// the previous frame.
void SimMiniMap::Update() {
    ++mUpdateCount;
    mLineVertexCount = 0;
    mUnitCount = 0;
    mShowShots = gShotDebugActive ? 1 : 0;
    mFullScreen = gMiniMapFullScreen ? 1 : 0;
    OruSimController* watched = gOruSimulationMgr ? gOruSimulationMgr->GetViewedController() : nullptr;
    mWatched = watched && watched->IsHuman() ? watched : nullptr;
    if (!mWatched) {
        return;
    }
    // A cursor at the end starts again at the first waypoint, whether it got there by a reset, by
    // a loaded block or by reaching the last waypoint.
    if (Plan() && IsPlanCursorAtEnd()) {
        mPlanCursor = 0;
    }
    ReadMapRect();
    KvVector3 view;
    gOruSimulationMgr->GetViewPosition(view);
    mCentre[0] = view.x;
    mCentre[1] = view.y;
    const KvVector3 aim = mWatched->GetAimDirection();
    // The quarter turn taken off makes the aim direction point up on the map instead of sideways.
    mRotation = MiniMapHeading(aim.x, aim.y) - kPi * 0.5f;
    mRotCos = std::cos(mRotation);
    mRotSin = std::sin(mRotation);
    mWatchedRadius = mWatched->mCylinder2DRadius * mScaleX;
    mFloorLevel = mWatched->mLevel;
    AdvancePlan(view);
    DrawFloorPlan();
    DrawAreas();
    DrawPlan();
    DrawUnits();
    if (mShowShots) {
        DrawShots();
        // Shots are gathered between frames and dropped once drawn, so a shot is shown for one
        // update.
        mShotPointCount = 0;
    }
    DrawThreatSectors();
    // Keeps the worst frame's count of dropped segments, while the running count starts again for
    // the next frame.
    mMaxDroppedSegments = std::max(mMaxDroppedSegments, mDroppedSegments);
    mDroppedSegments = 0;
}

// Adds a segment in world coordinates as two projected vertices with one style. It is left out if
// the array is full, if it is too short in the world or on the screen, or if it misses the map
// rectangle.
void SimMiniMap::AddLine(float x1, float y1, float x2, float y2, int32_t style, bool force) {
    // A segment takes two slots, so the last one that fits starts at kMaxLineVertices - 2. This
    // test comes first, so the dropped count can include segments the later tests would have left
    // out.
    if (mLineVertexCount > kMaxLineVertices - 2) {
        ++mDroppedSegments;
        return;
    }
    if (!force && (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) < kShortestSegment2) {
        return;
    }
    KvVector2 a = Project(x1, y1);
    KvVector2 b = Project(x2, y2);
    // Projected coordinates are fractions of the screen; times the screen size they are pixels,
    // and a segment under one pixel both ways is skipped. Written as a negated test, it also drops
    // coordinates that are not numbers.
    if (!(std::fabs(b.x - a.x) * mScreenWidth >= 1.0f || std::fabs(b.y - a.y) * mScreenHeight >= 1.0f)) {
        return;
    }
    if (!SegmentIntersectsRect2D(a, b, mRectMin, mRectMax)) {
        return;
    }
    const auto at = static_cast<size_t>(mLineVertexCount);
    mLineVertices[at] = KvVector3(a.x, a.y, 0.0f);
    mLineVertices[at + 1] = KvVector3(b.x, b.y, 0.0f);
    mLineStyles[at] = style;
    mLineStyles[at + 1] = style;
    mLineVertexCount += 2;
}

// Places one soldier as a point if he falls inside the map rectangle. Whether he may be seen at
// all is decided beforehand in DrawUnits.
void SimMiniMap::AddUnit(OruSimController* controller) {
    if (mUnitCount >= kMaxUnits || !controller) {
        return;
    }
    const KvVector3 position = controller->GetPosition();
    const KvVector2 p = Project(position.x, position.y);
    if (p.x < mRectMin.x || p.x > mRectMax.x || p.y < mRectMin.y || p.y > mRectMax.y) {
        return;
    }
    int32_t style = kUnitEnemy;
    // The watched soldier belongs to his own company too, so he has to be tested before the
    // friends.
    if (controller == mWatched) {
        style = kUnitWatched;
    } else if (mWatched && controller->GetCompanyIndex() == mWatched->GetCompanyIndex()) {
        style = kUnitFriend;
    } else if (controller->QueryStateFlag()) {
        style = kUnitFlaggedEnemy;
    }
    if (controller->IsDead()) {
        // An offset on top of the style chosen above, so a dead soldier can still be told apart by
        // side.
        style += kUnitDestroyed;
    }
    const auto at = static_cast<size_t>(mUnitCount);
    mUnitPoints[at] = KvVector3(p.x, p.y, 0.0f);
    mUnitStyles[at] = style;
    ++mUnitCount;
}

// Stores world points rather than screen points, since the view may have moved by the time
// DrawShots projects them. A pair that no longer fits is dropped whole.
void SimMiniMap::AddShotLine(const KvVector3& from, const KvVector3& to) {
    if (mShotPointCount >= kMaxShotPoints - 1) {
        return;
    }
    mShotPoints[static_cast<size_t>(mShotPointCount)] = from;
    mShotPoints[static_cast<size_t>(mShotPointCount) + 1] = to;
    mShotPointCount += 2;
}

// Draws walls, transition lines and stair marks of the levels that share the watched soldier's
// plan floor. Rooms wholly outside the view are passed over first, which spares their walls the
// projection.
void SimMiniMap::DrawFloorPlan() {
    if (!gKvSimScene || !mFloorLevel) {
        return;
    }
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        if (!room) {
            continue;
        }
        const KvBoundingBox& box = room->mBounds;
        float minX = 0.0f;
        float maxX = 0.0f;
        float minY = 0.0f;
        float maxY = 0.0f;
        // Bit 0 of the corner picks the x side and bit 1 the y side, so corner 2 is least x with
        // greatest y. All four are needed because the box is turned, and corner 0 starts the
        // minimum and maximum off.
        for (int corner = 0; corner < 4; ++corner) {
            const float dx = ((corner & 1) ? box.mMax.x : box.mMin.x) - mCentre[0];
            const float dy = ((corner & 2) ? box.mMax.y : box.mMin.y) - mCentre[1];
            const float sx = -(dx * mRotCos - dy * mRotSin) * mScaleX;
            const float sy = (dx * mRotSin + dy * mRotCos) * mScaleY;
            minX = corner == 0 ? sx : std::min(minX, sx);
            maxX = corner == 0 ? sx : std::max(maxX, sx);
            minY = corner == 0 ? sy : std::min(minY, sy);
            maxY = corner == 0 ? sy : std::max(maxY, sy);
        }
        if (maxX < mViewExtents[0] || minX > mViewExtents[2] || maxY < mViewExtents[1] ||
            minY > mViewExtents[3]) {
            continue;
        }
        const KvArray<KvWallSegment>& walls = room->mObjects.mWalls;
        for (KvSimLevel* level : room->mLevels) {
            if (!OnFloor(level)) {
                continue;
            }
            for (uint16_t index : level->mWalls) {
                // The level holds indices into the room's wall array; one outside the array is
                // skipped.
                if (index >= walls.GetCount()) {
                    continue;
                }
                const KvWallSegment& wall = walls[index];
                if (wall.mFlags & kEdgeOffMap) {
                    continue;
                }
                AddLine(wall.mFootprint.mA.x, wall.mFootprint.mA.y, wall.mFootprint.mB.x,
                        wall.mFootprint.mB.y, kStyleRoomEdge, false);
            }
            const bool stairs = level->mName.Contains("stairs") || level->mName.Contains("ramp");
            for (const KvTransitionLine* line : level->mTransitionLines) {
                if (!line) {
                    continue;
                }
                if (stairs) {
                    const float mx = (line->mA.x + line->mB.x) * 0.5f;
                    const float my = (line->mA.y + line->mB.y) * 0.5f;
                    // The mark is a triangle around the middle of the line: its base is 0.6 below
                    // and 1.2 wide, its tip about 0.74 above. The squared sides, 1.44 and about
                    // 2.16, stay over the shortest length AddLine accepts, so a smaller mark could
                    // vanish.
                    const float apexY = my + (std::sqrt(5.0f) - 1.0f) * kStairMark;
                    AddLine(mx, apexY, mx - kStairMark, my - kStairMark, kStyleStairs, false);
                    AddLine(mx - kStairMark, my - kStairMark, mx + kStairMark, my - kStairMark, kStyleStairs,
                            false);
                    AddLine(mx + kStairMark, my - kStairMark, mx, apexY, kStyleStairs, false);
                }
                if (line->mKind == 0 || line->mKind == 1) {
                    AddLine(line->mA.x, line->mA.y, line->mB.x, line->mB.y,
                            line->mKind == 0 ? kStyleTransition0 : kStyleTransition1, false);
                }
            }
        }
    }
}

// Outlines a zone of type 0 if it lies on the watched floor; other types are ignored.
void SimMiniMap::DrawArea(const SetupFileZoneEntry& zone, int32_t style) {
    if (zone.mType != 0) {
        return;
    }
    // The two corners may come in any order, so they are sorted axis by axis first.
    const KvVector3 lo(std::min(zone.mPos0.x, zone.mPos1.x), std::min(zone.mPos0.y, zone.mPos1.y),
                       std::min(zone.mPos0.z, zone.mPos1.z));
    const KvVector3 hi(std::max(zone.mPos0.x, zone.mPos1.x), std::max(zone.mPos0.y, zone.mPos1.y),
                       std::max(zone.mPos0.z, zone.mPos1.z));
    // The level is looked up a little above the middle of the zone's top: a zone from (8, 1, 0) to
    // (14, 5, 0) is probed at (11, 3, 0.1).
    const KvVector3 probe((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, hi.z + kAreaProbe);
    if (!OnFloor(MiniMapLevelAt(probe))) {
        return;
    }
    AddLine(lo.x, lo.y, hi.x, lo.y, style, false);
    AddLine(hi.x, lo.y, hi.x, hi.y, style, false);
    AddLine(hi.x, hi.y, lo.x, hi.y, style, false);
    AddLine(lo.x, hi.y, lo.x, lo.y, style, false);
}

// With a mission selection the markers received by message decide which zones appear; otherwise
// the first zone flagged as central area is drawn alone.
void SimMiniMap::DrawAreas() {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!mission || !mission->mSetup) {
        return;
    }
    const KvArray<SetupFileZoneEntry>& zones = mission->mSetup->mZones;
    if (gOruRulesMgr && gOruRulesMgr->HasMissionSelection()) {
        for (const Marker& marker : mMarkers) {
            for (const SetupFileZoneEntry& zone : zones) {
                // The first zone with the marker's point ends the search. A marker value of 0
                // means the plain area style, and other values count up from kStyleMarker.
                if (zone.mPoint == marker.mKey) {
                    DrawArea(zone, marker.mValue == 0 ? kStyleArea : kStyleMarker + marker.mValue);
                    break;
                }
            }
        }
        return;
    }
    for (const SetupFileZoneEntry& zone : zones) {
        if (zone.mCentralArea) {
            DrawArea(zone, kStyleArea);
            return;
        }
    }
}

// Draws the route from the view through the waypoints from the cursor up to and including the
// first pending objective. With the cursor at 2 and that objective at 4, the lines are view to 2,
// 2 to 3 and 3 to 4.
void SimMiniMap::DrawPlan() {
    const auto* plan = Plan();
    if (!plan || IsPlanCursorAtEnd() || !gOruRulesMgr || !gOruRulesMgr->IsPlanRouteShown()) {
        return;
    }
    KvVector2 previous(mCentre[0], mCentre[1]);
    const KvSimLevel* previousLevel = mFloorLevel;
    for (size_t i = static_cast<size_t>(mPlanCursor); i < plan->size(); ++i) {
        const SetupFileDefaultPlanPoint& w = (*plan)[i];
        const KvSimLevel* level = MiniMapLevelAt(w.mPos + KvVector3(0.0f, 0.0f, kLevelProbe));
        // One end on the floor is enough, so a leg that leaves for another floor is still shown.
        if (OnFloor(previousLevel) || OnFloor(level)) {
            AddLine(previous.x, previous.y, w.mPos.x, w.mPos.y, kStylePlan, false);
        }
        previous = KvVector2(w.mPos.x, w.mPos.y);
        previousLevel = level;
        if (!w.mAssociatedObjective.IsEmpty() && IsPending(w)) {
            break;
        }
    }
    // The squares are independent of the cursor: a pending objective on this floor gets one even
    // beyond the end of the route. The side of 1 is long enough for AddLine's shortest length.
    for (const SetupFileDefaultPlanPoint& w : *plan) {
        if (w.mAssociatedObjective.IsEmpty() || !IsPending(w) ||
            !OnFloor(MiniMapLevelAt(w.mPos + KvVector3(0.0f, 0.0f, kLevelProbe)))) {
            continue;
        }
        const float x0 = w.mPos.x - 0.5f;
        const float x1 = w.mPos.x + 0.5f;
        const float y0 = w.mPos.y - 0.5f;
        const float y1 = w.mPos.y + 0.5f;
        AddLine(x0, y0, x1, y0, kStylePlan, false);
        AddLine(x1, y0, x1, y1, kStylePlan, false);
        AddLine(x1, y1, x0, y1, kStylePlan, false);
        AddLine(x0, y1, x0, y0, kStylePlan, false);
    }
    gDumpPlanActive = false;
}

// True when the rules switch the sensor on for everybody, or when the item in the soldier's
// current slot is a hand-held of the sensor type. The soldier must not be null.
bool SimMiniMap::CarriesSensor(OruSimController* soldier) const {
    if (gOruRulesMgr && gOruRulesMgr->IsSensorOn()) {
        return true;
    }
    ISimHuman* human = soldier->GetHuman();
    if (!human) {
        return false;
    }
    const OruSimController::InventoryItem item =
        soldier->GetInventoryItem(static_cast<int8_t>(human->GetCurrentSlot()));
    return item.mKind == OruSimController::ItemKind::HandHeld && item.mHandHeldType == kSensorItemType;
}

// Decides who is visible. The dead and the watched soldier's company are shown outright; a living
// soldier of another company needs the sensor or the side's knowledge of him.
void SimMiniMap::DrawUnits() {
    OruSimController* tail = gOruSimulationMgr->GetControllerListTail();
    const bool sensor = CarriesSensor(mWatched);
    ISimHuman* watchedHuman = mWatched->GetHuman();
    const KvVector3 watchedAt = watchedHuman ? watchedHuman->GetStatePosition() : mWatched->GetPosition();
    const int32_t company = mWatched->GetCompanyIndex();
    // The head and the tail of the list are markers, not soldiers, so the walk starts after one
    // and stops before the other.
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext; c && c != tail;
         c = c->mNext) {
        if (!c->IsHuman() || !c->mRoom || c->mRemoved || !OnFloor(c->mLevel)) {
            continue;
        }
        if (c->IsDead() || c->GetCompanyIndex() == company) {
            AddUnit(c);
            continue;
        }
        // The sensor replaces the side's knowledge instead of adding to it. With a sensor, an
        // enemy 25 units away is not drawn even if the side knows of him.
        if (sensor) {
            ISimHuman* human = c->GetHuman();
            const KvVector3 d = (human ? human->GetStatePosition() : c->GetPosition()) - watchedAt;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < kSensorRange) {
                AddUnit(c);
            }
            continue;
        }
        KvVector3 known;
        if (gOruSimulationMgr->FindSideKnowledgeOf(c, company, known, nullptr) == 1) {
            AddUnit(c);
        }
    }
}

void SimMiniMap::DrawShots() {
    for (int32_t i = 0; i + 1 < mShotPointCount; i += 2) {
        const KvVector3& a = mShotPoints[static_cast<size_t>(i)];
        const KvVector3& b = mShotPoints[static_cast<size_t>(i) + 1];
        // Forced, so that a short shot is not lost to the shortest-length test; the one-pixel test
        // still applies.
        AddLine(a.x, a.y, b.x, b.y, kStyleShot, true);
    }
}

// Marks the directions in which active living enemies stand. Neither the floor nor the side's
// knowledge is asked, so this can point to soldiers whom DrawUnits leaves out.
void SimMiniMap::DrawThreatSectors() {
    std::fill(mThreatSectors.begin(), mThreatSectors.end(), uint8_t{0});
    OruSimController* tail = gOruSimulationMgr->GetControllerListTail();
    const int32_t company = mWatched->GetCompanyIndex();
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext; c && c != tail;
         c = c->mNext) {
        if (!c->IsInSimulation() || c->GetCompanyIndex() == company || c->IsDead() || c->QueryStateFlag()) {
            continue;
        }
        const KvVector3 p = c->GetPosition();
        // The offsets put the aim in the middle of sector 0: straight ahead the heading less the
        // rotation is pi / 2, and taking off 3 pi / 16 and pi / 4 leaves pi / 16. Sectors go
        // clockwise, so a quarter turn to the right gives 9 pi / 16, which is sector 4.
        const float a = MiniMapWrap(MiniMapHeading(p.x - mCentre[0], p.y - mCentre[1]) - mRotation -
                                    1.5f * kSector - kPi / 4.0f);
        // The first sector whose upper edge lies above the angle is the one that holds it.
        for (int32_t i = 0; i < kSectorCount; ++i) {
            if (a < static_cast<float>(i + 1) * kSector) {
                mThreatSectors[static_cast<size_t>(i)] = 1;
                break;
            }
        }
    }
}

// ---- messages ----

void SimMiniMap::HandleZoomIn(KvGameMessage* message) {
    // The limit is tested before the step, so a zoom of 0.06 still goes down to 0.04 and stops
    // there. A message whose first parameter is true is ignored.
    if (message && !message->GetParamBool(0) && mZoom >= kZoomInLimit) {
        mZoom *= kZoomInStep;
    }
}

// Mirrors HandleZoomIn: a zoom of 1 still grows to 1.5, after which further messages have no
// effect.
void SimMiniMap::HandleZoomOut(KvGameMessage* message) {
    if (message && !message->GetParamBool(0) && mZoom <= kZoomOutLimit) {
        mZoom *= kZoomOutStep;
    }
}

void SimMiniMap::HandleReset(KvGameMessage*) {
    // Reads as the end of the plan, so the next Update that finds a plan and a watched soldier
    // starts at waypoint 0.
    mPlanCursor = INT32_MAX;
    mLabel.Clear();
    mZoom = kDefaultZoom;
    mMarkers.RemoveAll();
    mLineVertexCount = 0;
    mUnitCount = 0;
    mShotPointCount = 0;
}

void SimMiniMap::HandleObserved(KvGameMessage* message) {
    const auto* plan = Plan();
    if (!message || !plan) {
        return;
    }
    auto* soldier =
        gKvGameObjectMgr
            ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(message->GetParamLong(0)))
            : nullptr;
    // Anything but a soldier leaves the plan where it is.
    if (!soldier || !soldier->IsHuman()) {
        return;
    }
    mWatched = soldier;
    // Set before the search, because OnFloor compares with this level and would otherwise use the
    // previous soldier's floor.
    mFloorLevel = soldier->mLevel;
    ISimHuman* human = soldier->GetHuman();
    const KvVector3 q = human ? human->GetStatePosition() : soldier->GetPosition();
    float best = kFarthest2;
    int32_t candidate = mPlanCursor;
    // Goes from the last waypoint to the first. A pending objective takes over whatever its
    // distance and so discards the waypoints behind it; an earlier one on this floor wins if it is
    // nearer still. With waypoint 4 at squared distance 9, a pending 2 at 100 and waypoint 1 at
    // 25, the choice goes 4, 2, 1. If nothing qualifies, the cursor stays where it was.
    for (size_t i = plan->size(); i-- > 0;) {
        const SetupFileDefaultPlanPoint& w = (*plan)[i];
        const KvSimLevel* level = MiniMapLevelAt(w.mPos + KvVector3(0.0f, 0.0f, kLevelProbe));
        const KvVector3 d = q - w.mPos;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!w.mAssociatedObjective.IsEmpty() && IsPending(w)) {
            candidate = static_cast<int32_t>(i);
            best = d2;
        }
        if (OnFloor(level) && d2 < best) {
            candidate = static_cast<int32_t>(i);
            best = d2;
        }
    }
    mPlanCursor = candidate;
}

void SimMiniMap::HandleAddMarker(KvGameMessage* message) {
    // Number and kinds of the parameters are checked before they are read below. The bool in the
    // middle is required but not used.
    if (!KvHasParams(message, {kClassId_KvULong, kClassId_KvBool, kClassId_KvULong},
                     "SimMiniMap::HandleAddMarker") ||
        !OruSimulationMgr::IsFromServer(message, "HandleAddMarker")) {
        return;
    }
    const auto key = static_cast<int32_t>(message->GetParam(0)->GetULong());
    const auto value = static_cast<int32_t>(message->GetParam(2)->GetULong());
    for (Marker& marker : mMarkers) {
        if (marker.mKey == key) {
            // For a known key a value of 0 leaves the old value alone, while a new key is stored
            // with 0 as it comes.
            if (value != 0) {
                marker.mValue = value;
            }
            return;
        }
    }
    mMarkers.PushBack(Marker{key, value});
}

void SimMiniMap::HandleRemoveMarker(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvULong}, "SimMiniMap::HandleRemoveMarker") ||
        !OruSimulationMgr::IsFromServer(message, "HandleRemoveMarker")) {
        return;
    }
    const auto key = static_cast<int32_t>(message->GetParam(0)->GetULong());
    // Keys are unique because HandleAddMarker updates an existing one, so the first match is
    // enough. The loop ends right after the erase and does not use the iterator again.
    for (auto it = mMarkers.Begin(); !it.IsEnd(); ++it) {
        if (it->mKey == key) {
            mMarkers.EraseAt(it);
            return;
        }
    }
}

// ---- the saved block ----

void SimMiniMap::Write(KvBinaryWriter& out) const {
    // A finished plan is written as its size: with 5 waypoints INT32_MAX goes out as 5, which
    // ApplySaved turns back into the end. Without a plan the index is 0.
    const auto* plan = Plan();
    uint32_t index = 0;
    if (plan) {
        index =
            IsPlanCursorAtEnd() ? static_cast<uint32_t>(plan->size()) : static_cast<uint32_t>(mPlanCursor);
    }
    out.WriteU32(index);
    out.WriteF32(mZoom);
}

// Must keep the order and widths of Write, as ReadSaved reads both kinds of block.
void SimMiniMap::WriteDefault(KvBinaryWriter& out) {
    out.WriteU32(0);
    out.WriteF32(kDefaultZoom);
}

SimMiniMap::Saved SimMiniMap::ReadSaved(KvBinaryReader& in) {
    Saved saved;
    saved.mPlanIndex = in.ReadU32();
    saved.mZoom = in.ReadF32();
    // The zoom is a divisor in ReadMapRect, so zero, negative, infinite and not-a-number values
    // give way to the default. After a failed read nothing is checked, since Read then discards
    // the values.
    if (in.Ok() && !(std::isfinite(saved.mZoom) && saved.mZoom > 0.0f)) {
        KvLog("SimMiniMap::Read: ", in.Source(), ": the zoom at offset ", in.Position() - 4,
              " is not a positive number; the default is kept");
        saved.mZoom = kDefaultZoom;
    }
    return saved;
}

// The mission has to be loaded first: without a plan the saved index is ignored and just the zoom
// is taken over.
void SimMiniMap::ApplySaved(const Saved& saved) {
    if (const auto* plan = Plan()) {
        mPlanCursor = saved.mPlanIndex >= plan->size() ? INT32_MAX : static_cast<int32_t>(saved.mPlanIndex);
    }
    mZoom = saved.mZoom;
}

// Both values are read before either is applied, so a block that ends early leaves the map as it
// was.
void SimMiniMap::Read(KvBinaryReader& in) {
    const Saved saved = ReadSaved(in);
    if (in.Ok()) {
        ApplySaved(saved);
    }
}
