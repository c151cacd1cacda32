/*
 * Spreads a fire team over the stations of its zone and now and then moves a soldier to another
 * one. The first update with stations gives work to the whole team; later looks, at random
 * intervals, serve idle soldiers and a few of those covering. AssignStation replaces a soldier's
 * stack and keeps mStations in step through Release and Claim.
 */
#include "ai/behaviors/team_defend_zone_behavior.h"

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/random.h"

void TeamDefendZoneBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (mStations.empty() && BuildStations() == 0) {
        *done = 1;
        return;
    }
    team->mOnPath = 0;
    const float now = AITeamNow();
    KvRandom& random = GetGlobalRandom();
    // A negative time marks that the first assignment is still to come.
    if (mNextTime < 0.0f) {
        mNextTime = now + random.RangeFloat(5.0f, 15.0f);
        for (int32_t i = 0; i < team->GetMemberCount(); ++i) {
            AssignStation(team->GetMember(i));
        }
        return;
    }
    if (now <= mNextTime) {
        return;
    }
    mNextTime = now + random.RangeFloat(5.0f, 10.0f);
    const int32_t count = team->GetMemberCount();
    for (int32_t i = 0; i < count; ++i) {
        AISoldier* member = team->GetMember(i);
        const AIBehavior* top = member->GetBehaviors()->GetTypedAt(0);
        if (!top) {
            AssignStation(member);
        } else if (dynamic_cast<const CoverAreaBehavior*>(top) &&
                   random.RangeFloat(0.0f, 1.0f) < 0.5f / static_cast<float>(count)) {
            AssignStation(member);
        }
    }
}

void TeamDefendZoneBehavior::AssignStation(AISoldier* member) {
    if (!member) {
        return;
    }
    // Released before the search, so his old station can be drawn again, and a disabled soldier
    // gives his up.
    mStations.Release(member);
    if (!member->IsAble() || mStations.empty()) {
        return;
    }
    const auto count = static_cast<int32_t>(mStations.size());
    int32_t index = GetGlobalRandom().RangeInt(0, count - 1);
    AIZoneStation* station = nullptr;
    // Wraps round from a random start: of four stations, a start at 3 tries 3, 0, 1, 2.
    for (int32_t tries = 0; tries < count; ++tries, index = (index + 1) % count) {
        if (mStations[static_cast<size_t>(index)].mOccupant == -1) {
            station = &mStations[static_cast<size_t>(index)];
            break;
        }
    }
    if (!station) {
        return;
    }
    member->GetBehaviors()->Clear();
    CoverAreaBehavior* cover = gOruAIMgr ? gOruAIMgr->GetCoverAreaBehavior() : new CoverAreaBehavior();
    cover->mPoint = station->mPosition + station->mFacing * 3.0f;
    cover->mCoverDir = KvVector3(1.0f, 0.0f, 0.0f);
    cover->mConeAngle = station->mArc;
    member->GetBehaviors()->PushFront(cover);
    LocationBehavior* walk = LocationBehavior::Create();
    walk->SetLocation(station->mPosition);
    walk->mSetMoveMode = true;
    walk->mMoveMode = 2;
    // Pushed after the cover so that it runs first; once it is popped, the cover beneath takes
    // over.
    member->GetBehaviors()->PushFront(walk);
    mStations.Claim(member, *station);
    if (!member->mGaitLocked) {
        member->mGait = 2;
    }
    member->SetAlertLevel(3);
}
