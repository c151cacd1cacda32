/*
 * Keeps a soldier's record, passes its frame to its behaviours and answers questions about its
 * human. The human is looked up by object id at each question, so once it is gone IsAble turns
 * false and GetBodyPoint gives the origin.
 */
#include "ai/ai_soldier.h"

#include "ai/ai_behavior.h"
#include "ai/oru_ai_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"

namespace {
constexpr int32_t kAISoldierFleeType = 25;
} // namespace

bool AIIsEnabled() {
    return !gOruAIMgr || gOruAIMgr->IsAIEnabled();
}

IOruSimController* AIFindHuman(int32_t objectId) {
    if (!gKvGameObjectMgr || objectId < 0) {
        return nullptr;
    }
    auto* controller = dynamic_cast<IOruSimController*>(gKvGameObjectMgr->GetObject(objectId));
    return controller && controller->IsHuman() ? controller : nullptr;
}

void AISoldier::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    // Stored unsigned; the cast brings an id of -1 back as -1.
    mObjectId = static_cast<int32_t>(in.ReadU32());
}

void AISoldier::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteU32(static_cast<uint32_t>(mObjectId));
}

void AISoldier::Update() {
    if (!AIIsEnabled()) {
        return;
    }
    ++mUpdateCount;
    mBehaviors->UpdateSoldier(this);
}

bool AISoldier::IsFleeing() const {
    // Only the behaviour at index 0 counts; a flee behaviour further down does not make the
    // soldier flee yet.
    const AIBehavior* top = mBehaviors->GetTypedAt(0);
    return top && top->GetType() == kAISoldierFleeType;
}

bool AISoldier::IsAble() const {
    IOruSimController* human = GetHuman();
    return human && !human->IsDead() && !IsFleeing();
}

KvVector3 AISoldier::GetBodyPoint() const {
    IOruSimController* human = GetHuman();
    return human ? human->GetPosition() : KvVector3();
}
