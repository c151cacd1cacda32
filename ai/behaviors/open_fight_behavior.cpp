/*
 * Steps a fire team through a fight, changing state at most once per update. The team first runs
 * for cover, then waits until nobody is still running, and from then on Advance runs every second
 * or two. Orders are given by clearing or pushing on each soldier's own behaviour stack, where a
 * later push lies above an earlier one. While the team knows no threats nothing moves and the
 * state is kept.
 */
#include "ai/behaviors/open_fight_behavior.h"

#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/team_soldier_orders.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

constexpr int32_t kOpenFightTypeCoverArea = 19;
constexpr int32_t kOpenFightDefinitelySuppressed = 3;
constexpr float kOpenFightNearSquared = 4.0f;
constexpr float kOpenFightSuppressChance = 0.8f;
constexpr float kOpenFightProbeReach = 15.0f;

float OpenFightDistance2(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

// The contact level beyond a first glimpse.
bool OpenFightUnderFire(const AIFireTeam* team) {
    return team->mAlertLevel > 1;
}

} // namespace

void OpenFightBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    out.WriteF32(mNextTime);
    WriteVector3(out, mStartPos);
}

void OpenFightBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    mNextTime = in.ReadF32();
    ReadVector3(in, mStartPos);
    EndRead(in);
}

void OpenFightBehavior::UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    if (team->mThreats.empty()) {
        return;
    }
    const float now = AITeamNow();
    switch (mState) {
    case kStart:
        if (team->mLeader) {
            mStartPos = team->mLeader->GetBodyPoint();
        }
        AITeamRunForCover(team);
        if (!OpenFightUnderFire(team)) {
            mState = kTakingCover;
            break;
        }
        team->mEngageFlag = true;
        mState = kUnderFire;
        // The chance is drawn only when no alarm went off. The order is pushed after the run for
        // cover, so it lies above it.
        if (!team->mAlarmFlag && AITeamRandom(0.0f, 1.0f) < kOpenFightSuppressChance) {
            if (const ThreatRecord* latest = AITeamLatestLivingThreat(team)) {
                const KvVector3 at = latest->mPosition;
                AISoldier* nearest = team->FindNearestMember(at);
                if (nearest && AICanThrowToward(nearest, at, kPi / 6.0f)) {
                    AITeamPushSuppress(nearest, at, now + AITeamRandom(3.0f, 7.0f));
                }
            }
        }
        team->mAlarmFlag = 0;
        break;
    case kTakingCover:
        AITeamCoverIdle(team, kPi / 6.0f);
        // Tested before the alert level: if the last runner stops by the update in which the level
        // rises, the team goes straight to advancing.
        if (NoneTakingCover(team)) {
            team->mEngageFlag = true;
            mState = kAdvancing;
            mNextTime = now + AITeamRandom(2.0f, 5.0f);
        } else if (OpenFightUnderFire(team)) {
            mState = kUnderFire;
            team->mEngageFlag = true;
        }
        break;
    case kUnderFire:
        AITeamCoverIdle(team, kPi / 6.0f);
        // The engage flag needs no setting here, because both ways into this state have already
        // set it.
        if (NoneTakingCover(team)) {
            mState = kAdvancing;
            mNextTime = now + AITeamRandom(2.0f, 5.0f);
        }
        break;
    case kAdvancing:
        if (now > mNextTime) {
            mNextTime = now + AITeamRandom(1.0f, 2.0f);
            Advance(team, now);
        }
        break;
    default:
        break;
    }
}

// Pairs form in list order through pending and covered, which carry over from one member to the
// next. With three free soldiers the first probes, the second covers his point and the third opens
// a new pair. A skipped member leaves the pair open for the one after him.
void OpenFightBehavior::Advance(AIFireTeam* team, float now) {
    const bool regardless = team->mMovementROE == kMovementROEAdvanceAtAllCosts;
    bool pending = false;
    KvVector3 covered;
    for (const auto& entry : team->mMembers) {
        AISoldier* member = entry.get();
        const int32_t top = AITeamTopType(member);
        if (!member->IsAble() || (top != -1 && top != kOpenFightTypeCoverArea)) {
            continue;
        }
        AIBehaviorStack* stack = member->GetBehaviors();
        if (pending) {
            // The one before went forward: this one covers his point.
            pending = false;
            stack->Clear();
            AITeamPushCover(member, covered, kPi / 6.0f);
            if (AICanThrowToward(member, covered, kPi / 6.0f)) {
                AITeamPushSuppress(member, covered, now + AITeamRandom(2.0f, 4.0f));
            }
            continue;
        }
        const KvVector3 watch = AITeamWatchPoint(team, member);
        covered = watch;
        const KvVector3 at = member->GetBodyPoint();
        bool held = false;
        // A held soldier still sets pending, so the next one covers his point although he stays.
        if (member->mSuppressionLevel == kOpenFightDefinitelySuppressed && !regardless) {
            held = true;
            pending = true;
        } else {
            bool reissue = top == -1;
            if (OpenFightDistance2(at, watch) > kOpenFightNearSquared) {
                const KvVector3 n = (watch - at).Normalize();
                const KvVector3 s = mStartPos - at;
                // He goes forward if his enemy lies back toward the start, or if the start is
                // under 30 m off. A soldier at x = 1 facing an enemy at x = 9 goes on with the
                // start at x = 45 (dot 44), but not with it at x = -40 (dot -41, squared distance
                // 1681).
                if (KvVector3::Dot(n, s) > 0.0f || KvVector3::Dot(s, s) < kPressOnSquared) {
                    pending = true;
                    reissue = true;
                }
            }
            // Without reissue the top behaviour is a cover, which makes the cast valid. One aimed
            // within 2 m of the watch point is left running rather than started over.
            if (!reissue) {
                const auto* cover = static_cast<const CoverAreaBehavior*>(stack->GetTypedAt(0));
                if (OpenFightDistance2(cover->mPoint, watch) <= kOpenFightNearSquared) {
                    continue;
                }
            }
        }
        stack->Clear();
        AITeamPushCover(member, watch, kPi / 12.0f);
        if (pending && !held) {
            AITeamPushProbe(member, watch, kOpenFightProbeReach);
        }
    }
}
