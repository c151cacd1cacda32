/*
 * Handles the report that a gun was fired: the cartridge is spent, the noise is heard and the
 * tracer is drawn. The machine that owns the group checks the report first and relays it to the
 * other members, while the rest apply what reaches them without those checks. SpawnTracerEffect
 * finds where the line ends and also gives it to the mini map.
 */
#include <cfloat>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/shots/shot_messages.h"
#include "simulation/sim_mini_map.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint32_t kTracerCastMode = 0x22;
// Measured from where the ray starts, which for a human lies behind the muzzle.
constexpr float kTracerNearest = 1.0f;
constexpr float kTracerOpenLength = 100.0f;
constexpr float kTracerLength = 150.0f;
constexpr float kShotColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kHumanShotColour[4] = {0.88235295f, 0.89803922f, 0.52941179f, 1.0f};

} // namespace

// Does nothing without a shooter or an awareness manager, so the caller need not check either.
void OruSimulationMgr::ReportShotNoise(const KvString& sound, OruSimController* shooter) {
    if (shooter && mAwarenessMgr) {
        mAwarenessMgr->ReportNamedSound(sound, shooter);
    }
}

void OruSimulationMgr::HandleShotReport(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleShotReport";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3}, kOrigin)) {
        return;
    }
    KvVector3 direction;
    if (!ShotReadVector(message, 2, direction)) {
        KvLog(kOrigin, ": the direction is not finite, dropped");
        return;
    }
    const int32_t shooterId = message->GetParam(0)->GetLong();
    const int8_t index = message->GetParam(1)->GetChar();
    OruSimController* shooter = ShotFindController(shooterId);
    if (!shooter) {
        return;
    }
    // Only the group's owner judges the report. A client applies it even when its own state says
    // the slot cannot fire or the game has ended, because the owner has already decided.
    if (KvOwnsGroup(kShotGroup)) {
        if (message->IsFromNetwork() && message->GetSender() != shooter->GetOwner()) {
            KvLog(kOrigin, ": report of object ", shooterId, " from slot ",
                  static_cast<int32_t>(message->GetSender()), ", which does not own it, dropped");
            return;
        }
        if (gIOruStateMgr->GetLevel3() == kShotMajorStateEnded || !AreObjectsActive() ||
            !shooter->CanFireItem(index)) {
            return;
        }
        // A fresh message with the same three parameters carries the report on, so its recipients
        // can be set without touching the one being handled.
        KvGameMessage* relay = KvGameMessage::Create(kMsgID_ShotReport);
        relay->AddLong(shooterId);
        relay->AddChar(index);
        ShotAddVector(relay, direction);
        relay->SetRecipientsForGroup(kShotGroup, 1);
        // The shooter's owner sent the report and the group's owner applies it below, so neither
        // gets the relay. With members 0 to 3, owner 2 and server 0, the mask 0xF becomes 0xA.
        relay->RemoveRecipient(shooter->GetOwner());
        relay->RemoveRecipient(KvGroupOwner(kShotGroup));
        // With nobody left to tell, nothing is posted; the creator's reference is dropped either
        // way.
        if (gKvGameMessageMgr && relay->GetRecipients() != 0) {
            gKvGameMessageMgr->Post(relay, 0);
        }
        relay->RemoveRef();
    }
    // ExpendCartridge both spends the round and names the sound, so it has to run once per report
    // and before the noise.
    const KvString sound = shooter->ExpendCartridge(index);
    ReportShotNoise(sound, shooter);
    shooter->DrawShotTracer(index, direction);
}

void OruSimulationMgr::SpawnTracerEffect(KvSimRoom* room, const KvVector3& muzzle, const KvVector3& direction,
                                         OruSimController* shooter) {
    if (!room || !shooter) {
        return;
    }
    KvVector3 start = muzzle;
    const bool human = shooter->IsHuman();
    if (human) {
        const KvVector3 eye = shooter->GetViewOffset() + shooter->GetWorldPosition();
        const float d = (eye - muzzle).Length();
        // A human's ray starts as far behind the muzzle as the eye is from it, so a muzzle pushed
        // close to a wall still gets a tracer. With the eye 0.7 from the muzzle and the floor 1
        // below it, the hit is at 1.7 and the line is drawn.
        start = muzzle - direction * d;
        KvSimPortal* portal = nullptr;
        // Stepping back may cross a portal, as when only the gun is through a doorway. The cast
        // has to begin in the room that holds the start, so the room changes to the portal's other
        // side.
        if (room->TestRay(KvRay(muzzle, direction * -1.0f), d, portal) && portal && portal->mRoomA == room &&
            portal->mRoomB) {
            room = portal->mRoomB;
        }
    }
    KvRayHitInfo hit;
    KvVector3 end;
    if (room->CastRay(KvRay(start, direction), hit, FLT_MAX, shooter, kTracerCastMode, 1, 0)) {
        if (hit.mDistance <= kTracerNearest) {
            return;
        }
        end = hit.mWorldPoint;
    } else {
        // Measured from the muzzle and not from the start, so a human's step back does not shorten
        // the line.
        end = muzzle + direction * kTracerOpenLength;
    }
    const KvVector3 begin = muzzle + direction;
    gIOruEffectsMgr->CreateLineEffect(begin, end, human ? kHumanShotColour : kShotColour, human ? 0.5f : 1.0f,
                                      kTracerLength);
    if (mMiniMap) {
        mMiniMap->AddShotLine(begin, end);
    }
}
