/*
 * Keeps a raster window over the floor plan around one watched controller and turns mouse messages
 * into view shifts and fire team orders. BuildView asks the virtual GetViewer for position and
 * facing and centres the window there; WorldToPixel and PixelToWorld convert through that window.
 * In the full view GetViewer also sets mCursorPoint, which OrderMove later puts on the highest
 * floor and hands to the AI manager. A size must be set first, since an empty raster holds no
 * pixel to convert back.
 */
#include "simulation/world_queries/obstacle_map.h"

#include <cfloat>
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "platform/window/window.h"
#include "simulation/oru_sim_controller.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

// Must match the cases of ProcessMessage: an id missing here is not registered, and one without a
// case is ignored.
constexpr uint16_t kObstacleMessages[] = {kMsgID_CursorX, kMsgID_CursorY, kMsgID_ButtonUp,
                                          kMsgID_RightButtonUp, kMsgID_ObservedObject};

// An integer first parameter, as the input manager and the views send it.
bool ObstacleIntParam(const KvGameMessage* message, int32_t& value) {
    const KvObject* param = message ? message->GetParam(0) : nullptr;
    if (param && param->GetClassId() == kClassId_KvLong) {
        value = param->GetLong();
        return true;
    }
    if (param && param->GetClassId() == kClassId_KvInt) {
        value = param->GetInt();
        return true;
    }
    KvLog("OruObstacleMap::ProcessMessage: message ", message ? message->GetId() : 0,
          " lacks its parameters, dropped");
    return false;
}

// The highest floor under (x, y) of every room whose plan holds it, searched from far above; its
// height becomes the point's z. A room's search starts at the top of its bounds, where its
// levels lie.
KvSimLevel* ObstacleTopFloor(KvVector3& point) {
    KvSimLevel* best = nullptr;
    float top = -FLT_MAX;
    for (const KvSimRoom* room : gKvSimScene->mRooms) {
        const KvBoundingBox& bounds = room->mBounds;
        if (point.x < bounds.mMin.x || point.x > bounds.mMax.x || point.y < bounds.mMin.y ||
            point.y > bounds.mMax.y) {
            continue;
        }
        // A room whose top is at 12 is searched from 12; kSearchHeight matters only for a room
        // that reaches above it.
        const KvVector3 probe(point.x, point.y, std::fmin(OruObstacleMap::kSearchHeight, bounds.mMax.z));
        const KvFloorTriangle* floor = nullptr;
        float height = 0.0f;
        KvSimLevel* level = room->FindFloorAt(probe, floor, height);
        // With floors at 0 and 3 under the point the one at 3 wins; at equal heights the room met
        // first stays.
        if (level && height > top) {
            best = level;
            top = height;
        }
    }
    if (best) {
        point.z = top;
    }
    return best;
}

} // namespace

OruSimController* ObstacleMap::GetFocus() const {
    if (mFocusId < 0 || !gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(mFocusId));
}

void ObstacleMap::SetSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        KvLog("ObstacleMap::SetSize: ", width, " x ", height, " cells refused, the size stays");
        return;
    }
    if (mWidth > 0) {
        // Holds the width in world units: 150 cells of 0.1 span 15, so 1500 cells get 0.01 each.
        // Cells stay square, so the extent along the height follows the raster's new shape. The
        // first size has no old width to scale from and keeps the cell size.
        mCellSize = mCellSize * static_cast<float>(mWidth) / static_cast<float>(width);
        mInvCellSize = 1.0f / mCellSize;
    }
    mWidth = width;
    mHeight = height;
}

bool ObstacleMap::GetViewer(KvVector3& position, KvVector3& direction, KvSimLevel*& level, KvSimRoom*& room) {
    OruSimController* focus = GetFocus();
    if (!focus) {
        return false;
    }
    position = focus->GetWorldPosition();
    focus->GetWorldOrientation().RotateVector(direction, KvSimSettings::Get().mXAxis);
    level = focus->mLevel;
    room = focus->mRoom;
    return true;
}

void ObstacleMap::BuildView() {
    KvVector3 position;
    KvVector3 direction;
    KvSimLevel* level = nullptr;
    KvSimRoom* room = nullptr;
    if (!GetViewer(position, direction, level, room)) {
        return;
    }
    mCentre[0] = position.x;
    mCentre[1] = position.y;
    // Rows run along world x and columns along y, so the height gives the x extent.
    const float halfX = static_cast<float>(mHeight) * mCellSize * 0.5f;
    const float halfY = static_cast<float>(mWidth) * mCellSize * 0.5f;
    mWindow[0] = position.x - halfX;
    mWindow[1] = position.y - halfY;
    // The upper bounds name the start of the last cell, not the far edge: 150 cells of 0.1 around
    // x = 20 run from 12.5 to 27.4, and the inner window from 12.6 to 27.3.
    mWindow[2] = position.x + halfX - mCellSize;
    mWindow[3] = position.y + halfY - mCellSize;
    mInnerWindow[0] = mWindow[0] + mCellSize;
    mInnerWindow[1] = mWindow[1] + mCellSize;
    mInnerWindow[2] = mWindow[2] - mCellSize;
    mInnerWindow[3] = mWindow[3] - mCellSize;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Only the horizontal part counts: (0.3, 0.4) has length 0.5 and gives 0.6 and 0.8. Facing
    // straight up or down would divide by zero, so the last heading stays.
    if (length > 0.0f) {
        mCos = direction.x / length;
        mSin = direction.y / length;
    }
    mFocusLevel = level;
    mFocusRoom = room;
}

void ObstacleMap::WorldToPixel(float x, float y, float& column, float& row) const {
    column = (y - mWindow[1]) * mInvCellSize;
    // Row 0 holds the largest x; with 150 rows the window's minimum x lands in row 149. Points
    // outside the window give values outside the raster.
    row = static_cast<float>(mHeight) - 1.0f - (x - mWindow[0]) * mInvCellSize;
}

bool ObstacleMap::PixelToWorld(float column, float row, float& x, float& y) const {
    // Written as a negated range so that NaN is refused as well; x and y then keep their values.
    if (!(column >= 0.0f && column < static_cast<float>(mWidth) && row >= 0.0f &&
          row < static_cast<float>(mHeight))) {
        return false;
    }
    x = (static_cast<float>(mHeight) - 1.0f - row) / mInvCellSize + mWindow[0];
    y = column / mInvCellSize + mWindow[1];
    return true;
}

OruObstacleMap::~OruObstacleMap() {
    // The registered handlers point at this object, so they have to go before it does.
    UnregisterHandlers();
}

bool OruObstacleMap::GetViewer(KvVector3& position, KvVector3& direction, KvSimLevel*& level,
                               KvSimRoom*& room) {
    if (!ObstacleMap::GetViewer(position, direction, level, room)) {
        return false;
    }
    if (mFullView) {
        // The full window does not turn.
        direction = KvSimSettings::Get().mXAxis;
        float x = 0.0f;
        float y = 0.0f;
        // Converts through the window of the previous BuildView, as the new one is computed after
        // this returns. A pixel outside the raster leaves the last cursor point.
        if (PixelToWorld(mScreenCentre[0], mScreenCentre[1], x, y)) {
            mCursorPoint[0] = x;
            mCursorPoint[1] = y;
        }
    }
    return true;
}

void OruObstacleMap::RegisterHandlers() {
    if (!gKvGameMessageMgr) {
        return;
    }
    for (uint16_t id : kObstacleMessages) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<OruObstacleMap>(this, &OruObstacleMap::ProcessMessage), 0, 1);
    }
}

void OruObstacleMap::UnregisterHandlers() {
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(this));
    }
}

void OruObstacleMap::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    int32_t value = 0;
    switch (message->GetId()) {
    case kMsgID_CursorX:
        if (ObstacleIntParam(message, value)) {
            // The values are offsets that add up: 5 and then -2 move the view by 3.
            mViewX += static_cast<float>(value);
        }
        break;
    case kMsgID_CursorY:
        if (ObstacleIntParam(message, value)) {
            mViewY += static_cast<float>(value);
        }
        break;
    case kMsgID_ButtonUp:
        if (mFullView) {
            OrderMove();
        }
        break;
    case kMsgID_RightButtonUp:
        if (mFullView) {
            CancelOrder();
        }
        break;
    case kMsgID_ObservedObject:
        if (ObstacleIntParam(message, value)) {
            // An id no object has watches nothing.
            SetFocusId(gKvGameObjectMgr && gKvGameObjectMgr->GetObject(value) ? value : -1);
        }
        break;
    default:
        break;
    }
}

void OruObstacleMap::EnterFullView() {
    const int32_t width = gIOruDisplayMgr->GetWidth();
    const int32_t height = gIOruDisplayMgr->GetHeight();
    SetSize(width, height);
    mViewX = 0.0f;
    mViewY = 0.0f;
    mScreenCentre[0] = static_cast<float>(width) * 0.5f;
    mScreenCentre[1] = static_cast<float>(height) * 0.5f;
    PlatPutCursorInWindow(width / 2, height / 2);
    mFullView = 1;
}

void OruObstacleMap::LeaveFullView() {
    // Scales the cells back by the same rule: 1500 cells of 0.01 become 150 of 0.1 again.
    SetSize(kCornerSize, kCornerSize);
    mFullView = 0;
    mViewX = kCornerPlace;
    mViewY = kCornerPlace;
}

bool OruObstacleMap::FindFireTeam(int32_t& company, int32_t& platoon, int32_t& team) const {
    OruSimController* focus = GetFocus();
    ISimHuman* human = focus && focus->IsHuman() ? focus->GetHuman() : nullptr;
    if (!human) {
        return false;
    }
    company = focus->GetCompanyIndex();
    platoon = human->GetPlatoonIndex();
    team = human->GetTeamIndex();
    // The indices may already be written when this is false, for instance a valid company with a
    // team of -1, so they count only on true.
    return company >= 0 && platoon >= 0 && team >= 0;
}

bool OruObstacleMap::OrderMove() {
    int32_t company = -1;
    int32_t platoon = -1;
    int32_t team = -1;
    // The scene check is for ObstacleTopFloor, which reads the scene without looking; that call
    // also replaces the height of 0 below.
    if (!FindFireTeam(company, platoon, team) || !gKvSimScene) {
        return false;
    }
    KvVector3 point(mCursorPoint[0], mCursorPoint[1], 0.0f);
    KvSimLevel* level = ObstacleTopFloor(point);
    if (!level) {
        return false;
    }
    return gIOruAIMgr->AppendFireTeamMove(company, platoon, team, point, level);
}

bool OruObstacleMap::CancelOrder() {
    int32_t company = -1;
    int32_t platoon = -1;
    int32_t team = -1;
    return FindFireTeam(company, platoon, team) &&
           gIOruAIMgr->RemoveLastFireTeamBehavior(company, platoon, team);
}
