/*
 * Moves a soldier out of the fight and into surrender in stages, with mState as the stage. The
 * flight state and the suspension are set again on each update that finds his human. The branch on
 * mState then runs one stage, so the announcement comes at least one update before the mark of
 * surrender. Child behaviours are updated last.
 */
#include "ai/behaviors/flee_behavior.h"

#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "objects/human/sim_human.h"

namespace {

constexpr uint8_t kFleeServerGroup = 1;
constexpr int32_t kFleeOutOfTheFight = 2;
constexpr float kFleeCallValue = 1.0f;

} // namespace

void FleeBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    for (int32_t& word : mReserved) {
        word = in.ReadI32();
    }
    mFlag = in.ReadU8();
    EndRead(in);
}

void FleeBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    for (int32_t word : mReserved) {
        out.WriteI32(word);
    }
    out.WriteU8(mFlag);
}

void FleeBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)done, (void)push;
    SimHuman* human = soldier->GetSimHuman();
    // Leaving before anything is set keeps mState as it was, so an announcement still due is made
    // once a human is found.
    if (!human) {
        return;
    }
    human->PostFlag345(true);
    soldier->mFlightState = kFleeOutOfTheFight;
    soldier->mSuspended = 1;
    if (mState == kStateUnannounced) {
        // Only the machine that owns the script's group tells it; everyone else still surrenders.
        if (gKvGameMessageMgr) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_SoldierFled);
            message->AddLong(human->GetId());
            message->SetRecipientsMode1(kFleeServerGroup);
            gKvGameMessageMgr->PostIfGroupOwner(kFleeServerGroup, message, 0);
            message->RemoveRef();
        }
        // Set outside the manager check, so a machine without one surrenders too and no later
        // update announces again.
        mState = kStateSurrendered;
        human->SelectItem(kSurrenderSlot);
        // The soldier's own controls ask for the same slot, or his next frame would take it back.
        soldier->SelectItemSlot(kSurrenderSlot);
    } else if (mState != kStateSurrendered) {
        // State 2, for instance, becomes 3 here with the item left alone; the branch below has its
        // turn on a later update.
        mState = kStateSurrendered;
    } else if (!human->IsChangingPosture()) {
        human->mSurrendered = 1;
        if (soldier->mFireTeam) {
            soldier->mFireTeam->Say(kLineSurrender, human->GetId(), kFleeCallValue);
        }
    }
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateSoldier(soldier);
    }
}
