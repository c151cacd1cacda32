/*
 * Sends one soldier to a door and has him open it, and supplies the lookups that door code shares.
 * Each update finds the door again by its object id and deals with a missing, open or locked one
 * before the state is looked at. After that the order runs from planning through the approach to
 * operating the door. Walking is left to child behaviours, and the approach is judged only when
 * they have run out. The portal is remembered by name, because its pointer is not saved.
 */
#include "ai/behaviors/open_specified_door_behavior.h"

#include "ai/behaviors/location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_door.h"
#include "world/rooms/sim_portal.h"
#include "world/scene/sim_scene.h"

namespace {

// Table 38, entry 580: the door is locked.
constexpr uint32_t kOSDLockedDoorText = (38u << 20) | 580u;

// Leaves height out, so that the hinge is compared with the portal's corners in plan only.
float OSDFlatDistance2(const KvVector3& a, const KvVector3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float OSDDistance2(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

LocationBehavior* OSDWalkTo(const KvVector3& point) {
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(point);
    return walk;
}

} // namespace

SimDoor* AIDoorOfId(int32_t objectId) {
    IOruSimController* controller = AIFindController(objectId);
    return controller && controller->IsDoor() ? dynamic_cast<SimDoor*>(controller) : nullptr;
}

bool AIIsDoorLocked(const SimDoor* door) {
    return door && (door->GetDoorFlag() & SimDoorState::kLocked) != 0;
}

// The portal lists KvSimController pointers, so the controller is first converted to that type and
// then compared by identity. A null on either side gives false.
bool AIPortalHolds(const KvSimPortal* portal, IOruSimController* controller) {
    const KvSimController* sim = controller ? controller->GetOruSimController() : nullptr;
    if (!portal || !sim) {
        return false;
    }
    for (int32_t i = 0; i < portal->mControllers.GetCount(); ++i) {
        if (portal->mControllers[i] == sim) {
            return true;
        }
    }
    return false;
}

KvSimPortal* AIFindPortal(const KvString& name) {
    return !name.IsEmpty() && gKvSimScene ? gKvSimScene->FindPortal(name) : nullptr;
}

// A portal already known is returned without comparing its name, so a caller that changes the name
// must also reset the pointer.
bool AIKeepPortal(KvSimPortal*& portal, const KvString& name) {
    if (!portal) {
        portal = AIFindPortal(name);
    }
    return portal != nullptr;
}

KvVector3 AIPortalNormalFlat(const KvSimPortal& portal) {
    return {portal.mPlane.a, portal.mPlane.b, 0.0f};
}

// The order of the added values is the message's layout and must stay as it is. Without a string
// manager the message still goes out, with empty text.
void AIPostLockedDoor() {
    KvWString text;
    if (KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, kOSDLockedDoorText);
    }
    KvGameMessage* line = KvGameMessage::Create(kMsgID_HudText);
    line->AddChar(KvLocalPlayerSlot());
    line->AddChar(0);
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddChar(0);
    KvPostToLocalPlayer(line);
}

AISoldier* AISoldierOfHumanId(int32_t objectId) {
    IOruSimController* human = AIFindHuman(objectId);
    return human && gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(human) : nullptr;
}

// The stored id counts only while the soldier has a human; otherwise the answer is -1.
int32_t AIHumanIdOf(const AISoldier* soldier) {
    return soldier && soldier->GetHuman() ? soldier->mHumanObjectId : -1;
}

// ---- OpenSpecifiedDoorBehavior ----

void OpenSpecifiedDoorBehavior::SetPortal(KvSimPortal* portal) {
    // Pointer and name are set together, since the name is what a later lookup uses once the
    // pointer has been dropped.
    mPortal = portal;
    mPortalName = portal ? portal->mName : KvString();
}

bool OpenSpecifiedDoorBehavior::IsFinished() const {
    // Comes first, so an order without a door is unfinished even if mFinished is set.
    if (mDoorId == -1) {
        return false;
    }
    IOruSimController* object = AIFindController(mDoorId);
    if (!object) {
        return true;
    }
    if (const SimDoor* door = object->IsDoor() ? dynamic_cast<const SimDoor*>(object) : nullptr) {
        if (door->mOpen) {
            return true;
        }
    }
    return mFinished;
}

void OpenSpecifiedDoorBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    out.WriteU8(mFinished ? 1 : 0);
    out.WriteI32(mDoorId);
    out.WriteI32(mTag);
    WriteVector3(out, mDoorUsePoint);
    WriteVector3(out, mPortalCentre);
    WriteKvString(out, mPortalName);
    WriteVector3(out, mApproach);
}

void OpenSpecifiedDoorBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    mFinished = in.ReadU8() != 0;
    mDoorId = in.ReadI32();
    mTag = in.ReadI32();
    ReadVector3(in, mDoorUsePoint);
    ReadVector3(in, mPortalCentre);
    ReadKvString(in, mPortalName);
    ReadVector3(in, mApproach);
    // Dropped so that the next update looks the portal up by the name just read.
    mPortal = nullptr;
    EndRead(in);
}

void OpenSpecifiedDoorBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (!mPortal) {
        mPortal = AIFindPortal(mPortalName);
    }
    // Looked up on each update rather than kept, as the door may vanish in between. A missing
    // portal counts as a missing door and ends the order.
    SimDoor* door = mPortal && mDoorId != -1 ? AIDoorOfId(mDoorId) : nullptr;
    if (!door) {
        *done = 1;
        return;
    }
    SimHuman* human = soldier->mHuman;
    if (!human) {
        return;
    }
    // Tested before the lock, so a door that is both open and locked ends the order without a
    // notice.
    if (door->mOpen) {
        *done = 1;
        return;
    }
    // Tested in every state, so a door locked while the soldier is on his way also stops him.
    if (AIIsDoorLocked(door)) {
        AIPostLockedDoor();
        *done = 1;
        return;
    }
    switch (mState) {
    case kPlan: {
        mPortalCentre = mPortal->mCentre;
        mDoorUsePoint = door->GetWorldCentre();
        mDoorPos = door->GetPosition();
        KvVector2 low;
        KvVector2 high;
        mPortal->GetBounds2D(low, high);
        const KvVector3 lowCorner(low.x, low.y, mPortalCentre.z);
        const KvVector3 highCorner(high.x, high.y, mPortalCentre.z);
        // The latch side: the corner away from the hinge the door stands on.
        const KvVector3 corner =
            OSDFlatDistance2(lowCorner, mDoorPos) > OSDFlatDistance2(highCorner, mDoorPos) ? lowCorner
                                                                                           : highCorner;
        // The portal keeps no extent of its own: the soldier stands out along its normal.
        const KvVector3 s = AIPortalNormalFlat(*mPortal) * kStandOff;
        // One candidate on each side of the doorway. With the corner at (1, 0) and the normal (0,
        // 1) they are (1, -0.7) and (1, 0.7).
        const KvVector3 minus = corner - s;
        const KvVector3 plus = corner + s;
        const KvVector3 at = human->GetPosition();
        KvVector3 use(mDoorUsePoint.x, mDoorUsePoint.y, mPortalCentre.z);
        // Takes the side he is already on, so that he need not pass through the closed door. From
        // (1, -3) the squared distances are 5.29 and 13.69, so minus wins; a tie also goes to
        // minus. The alternate is on the same side, but out from the door's centre instead of the
        // corner.
        if (OSDDistance2(minus, at) <= OSDDistance2(plus, at)) {
            mApproach = minus;
            mAlternate = use - s;
        } else {
            mApproach = plus;
            mAlternate = use + s;
        }
        mChildren->Clear();
        mChildren->PushBack(OSDWalkTo(mApproach));
        mState = kApproach;
        return;
    }
    case kApproach:
        if (!mChildren->IsEmpty()) {
            mChildren->UpdateSoldier(soldier);
            return;
        }
        // A walk may end short of its goal, so the distance to the door's centre decides: under 2
        // m, height included, is near enough.
        if (OSDDistance2(human->GetPosition(), mDoorUsePoint) < kReachSquared) {
            mState = kOperate;
            soldier->AimAt(mDoorUsePoint, 1);
        } else if (mTryAlternate) {
            // The second point is tried once. With the flag cleared, ending out of reach again
            // gives the order up.
            mChildren->PushBack(OSDWalkTo(mAlternate));
            mTryAlternate = false;
        } else {
            *done = 1;
        }
        return;
    case kOperate:
        // Asked again on each update until it reports success; until then the state stays here.
        if (soldier->OpenDoor(door)) {
            mState = kFinish;
        }
        return;
    case kFinish:
        soldier->AimAt(mDoorUsePoint, 1);
        *done = 1;
        return;
    default:
        *done = 1;
        return;
    }
}
