/*
 * Takes a soldier through walking to the target, readying his charge, pressing fire and reporting,
 * with at most one change of state per update. The state and target are all it streams after the
 * base, and the first update builds the walk anew from the target.
 */
#include "ai/behaviors/place_demo_charge_behavior.h"

#include "ai/behaviors/location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void PlaceDemoChargeBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    WriteVector3(out, mTarget);
}

void PlaceDemoChargeBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    ReadVector3(in, mTarget);
    EndRead(in);
}

void PlaceDemoChargeBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    switch (mState) {
    case kStart: {
        mChildren->Clear();
        LocationBehavior* walk = LocationBehavior::Create();
        walk->SetLocation(mTarget);
        mChildren->PushBack(walk);
        mState = kWalk;
        return;
    }
    case kWalk:
        // The update in which the walk empties the list still returns here; the weapon is switched
        // on the next one.
        if (!mChildren->IsEmpty()) {
            mChildren->UpdateSoldier(soldier);
            return;
        }
        weapon.mMode = AIWeaponChoice::kCharge;
        mState = kReady;
        return;
    case kReady:
        // Leaving the state together with the press keeps fire from being pressed again on later
        // updates.
        if (weapon.mReady) {
            soldier->PressFire();
            mState = kReport;
        }
        return;
    case kReport: {
        AIFireTeam* team = soldier->mFireTeam;
        if (!team) {
            return;
        }
        // An autonomous team skips the voice line and the event. Otherwise the state is held until
        // Say succeeds, so the event is posted once and only after the call.
        if (team->mAutonomous) {
            mState = kDone;
        } else if (team->Say(kVoicePlaced, -1, GetGlobalRandom().RangeFloat(0.25f, 0.5f))) {
            mState = kDone;
            team->PostTeamEvent(kReportPlaced);
        }
        return;
    }
    default:
        *done = 1;
        return;
    }
}
