/*
 * Places a fire team around its leader in two stages: members get slot numbers, and slot numbers
 * get world positions in mSlots. AssignFormationSlots and SetLeader write the numbers, while
 * UpdateFormationSlots turns them into positions from the leader's body point and mHeading. Slot 0
 * belongs to the leader. Trail, line, wedge and column slots are derived afresh on each update,
 * but hold keeps stored positions from one update to the next, so code that enters hold, renumbers
 * members or changes the leader must store them again.
 */
#include <cmath>
#include <vector>

#include "ai/team/ai_fire_team.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"

namespace {

constexpr int32_t kAIFormationTrail = 0;
constexpr int32_t kAIFormationLine = 1;
constexpr int32_t kAIFormationWedge = 2;
constexpr int32_t kAIFormationHold = 3;
constexpr int32_t kAIFormationColumn = 4;
constexpr float kAIFormationStrayedSquared = 81.0f;
constexpr float kAIFormationRegroupDistance = 3.0f;
constexpr float kAIFormationCrowdedSquared = 2.25f;
constexpr float kAIFormationRankStep = 3.0f;

// Offsets of slots 1 and 2 in the team's own frame (x ahead, y to the left); the wedge and the
// column put slots 3 to 5 one rank behind slots 0 to 2.
constexpr float kAIFormationLineOffsets[5][2] = {{0, 2}, {0, -2}, {0, 4}, {0, -4}, {0, 6}};
// Both slots lie 3 m from the leader at 45 degrees behind him: 3 * 0.7071 puts them about 2.12 m
// back and 2.12 m to the left or right.
constexpr float kAIFormationWedgeOffsets[2][2] = {{3 * -0.7071f, 3 * 0.7071f}, {3 * -0.7071f, 3 * -0.7071f}};
// A staggered file: slot 1 is 1.6 m away and slot 2 is 2.5 m away, each about 22.5 degrees off
// straight back, on opposite sides.
constexpr float kAIFormationColumnOffsets[2][2] = {{1.6f * -0.9239f, 1.6f * 0.3827f},
                                                   {2.5f * -0.9239f, 2.5f * -0.3827f}};

// Rotates a team-frame offset into the world about the vertical axis. With an angle of 90 degrees,
// (0, 2), two to the left, becomes (-2, 0). Height stays 0, so a slot built from it keeps the
// leader's height.
KvVector3 AIFormationTurn(float x, float y, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return KvVector3(x * c - y * s, x * s + y * c, 0.0f);
}

float AIFormationDistance2(const KvVector3& a, const KvVector3& b) {
    return (a - b).LengthSquared();
}

// Largest projection first; a member goes before the first one with a smaller value, so equal
// values keep their order.
void SortByProjection(std::vector<AISoldier*>& members, const KvVector3& direction) {
    std::vector<AISoldier*> sorted;
    for (AISoldier* member : members) {
        const float value = KvVector3::Dot(member->GetBodyPoint(), direction);
        auto at = sorted.begin();
        while (at != sorted.end() && KvVector3::Dot((*at)->GetBodyPoint(), direction) >= value) {
            ++at;
        }
        sorted.insert(at, member);
    }
    members = sorted;
}

// Removes the member it returns, so the caller's list is one shorter afterwards. The list must not
// be empty; of equal distances the earlier member wins.
AISoldier* TakeNearest(std::vector<AISoldier*>& members, const KvVector3& point) {
    size_t best = 0;
    for (size_t i = 1; i < members.size(); ++i) {
        if (AIFormationDistance2(members[i]->GetBodyPoint(), point) <
            AIFormationDistance2(members[best]->GetBodyPoint(), point)) {
            best = i;
        }
    }
    AISoldier* nearest = members[best];
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(best));
    return nearest;
}

// Of two, the one nearer the point takes the front slot; the second wins a tie.
void AIFormationPair(AISoldier* a, AISoldier* b, const KvVector3& point, uint32_t front, uint32_t back) {
    const bool aNearer =
        AIFormationDistance2(a->GetBodyPoint(), point) < AIFormationDistance2(b->GetBodyPoint(), point);
    (aNearer ? a : b)->mFormationSlot = front;
    (aNearer ? b : a)->mFormationSlot = back;
}

} // namespace

int32_t AIFireTeam::GetSlotNumber(int32_t member) const {
    const AISoldier* soldier = GetMember(member);
    return soldier ? static_cast<int32_t>(soldier->mFormationSlot) : member;
}

void AIFireTeam::SetFormation(int32_t type) {
    // Asking again for the formation in force must change nothing: in hold, a repeat would
    // otherwise overwrite the stored positions with wherever the members stand now.
    if (mFormation == type) {
        return;
    }
    mFormation = type;
    if (type == kAIFormationHold) {
        for (const auto& member : mMembers) {
            if (member->mFormationSlot < kMaxMembers) {
                mSlots[member->mFormationSlot] = member->GetBodyPoint();
            }
        }
    }
}

// Replaces whatever formation is set, hold included; a value that is neither closed nor spread
// leaves it as it is.
void AIFireTeam::ApplyFormationROE() {
    if (mFormationROE == kFormationROEClosed) {
        SetFormation(kAIFormationColumn);
    } else if (mFormationROE == kFormationROESpread) {
        SetFormation(kAIFormationWedge);
    }
}

// Needs a leader, which UpdateFormationSlots checks first. Slot s takes trail point s: with a
// trail count of 3, slots 1 and 2 get trail points and slots 3 to 5 their own members' body
// points. With ableOnly, the slot of a member who is not able is left untouched.
void AIFireTeam::FollowLeaderTrail(bool ableOnly) {
    for (const auto& member : mMembers) {
        const uint32_t s = member->mFormationSlot;
        if (s == 0 || s >= kMaxMembers || (ableOnly && !member->IsAble())) {
            continue;
        }
        mSlots[s] = static_cast<int32_t>(s) < mLeader->GetTrailCount()
                        ? mLeader->GetTrailPoint(static_cast<int32_t>(s))
                        : member->GetBodyPoint();
    }
}

void AIFireTeam::UpdateFormationSlots() {
    ++mSlotUpdates;
    if (!mLeader) {
        return;
    }
    mSlots[0] = mLeader->GetBodyPoint();
    // A leader without a human gives no new direction, so the last heading stands.
    if (mLeader->GetHuman()) {
        mHeading = mLeader->mMoveDir;
    }
    const float angle = std::atan2(mHeading.y, mHeading.x);
    // The unsigned comparison also catches negative values: an unknown formation updates slot 0
    // and the heading, nothing more.
    if (static_cast<uint32_t>(mFormation) > static_cast<uint32_t>(kAIFormationColumn)) {
        return;
    }
    const auto place = [&](const float(*offsets)[2], int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            mSlots[i + 1] = mSlots[0] + AIFormationTurn(offsets[i][0], offsets[i][1], angle);
        }
    };
    switch (mFormation) {
    case kAIFormationTrail:
        FollowLeaderTrail(true);
        return;
    case kAIFormationLine:
        place(kAIFormationLineOffsets, 5);
        return;
    case kAIFormationWedge:
    case kAIFormationColumn:
        place(mFormation == kAIFormationWedge ? kAIFormationWedgeOffsets : kAIFormationColumnOffsets, 2);
        // Slots 3, 4 and 5 copy slots 0, 1 and 2 moved back along the heading, so those must be
        // placed first. The rank gap is 3 m only while mHeading has length 1.
        for (int32_t i = 3; i < 6; ++i) {
            mSlots[i] = mSlots[i - 3] - kAIFormationRankStep * mHeading;
        }
        return;
    default:
        break;
    }
    // Hold: a member that strayed far regroups near the leader; crowded members file behind him.
    for (const auto& member : mMembers) {
        // The stored slot is measured, not the member's present position. As slot 0 moves with the
        // leader, a slot 10 m off (100 > 81) is redrawn at 3 m in a random direction, then stays
        // put until the leader is again more than 9 m from it.
        const uint32_t s = member->mFormationSlot;
        if (s == 0 || s >= kMaxMembers ||
            AIFormationDistance2(mSlots[s], mSlots[0]) <= kAIFormationStrayedSquared) {
            continue;
        }
        const float turn = GetGlobalRandom().RangeFloat(0.0f, kTwoPi);
        mSlots[s] = mSlots[0] + AIFormationTurn(kAIFormationRegroupDistance, 0.0f, turn);
    }
    if (mMembers.size() < 2) {
        return;
    }
    // Runs after the regrouping, since random spots can land close together. One pair under 1.5 m
    // apart is enough, the leader's slot included, and two members with the same number count as
    // crowded because their distance is 0.
    bool crowded = false;
    for (size_t i = 1; i < mMembers.size() && !crowded; ++i) {
        const uint32_t si = mMembers[i]->mFormationSlot;
        for (size_t j = 0; j < i && !crowded; ++j) {
            const uint32_t sj = mMembers[j]->mFormationSlot;
            crowded = si < kMaxMembers && sj < kMaxMembers &&
                      AIFormationDistance2(mSlots[si], mSlots[sj]) < kAIFormationCrowdedSquared;
        }
    }
    if (crowded) {
        FollowLeaderTrail(false);
    }
}

void AIFireTeam::AssignFormationSlots(const KvVector3& from, const KvVector3& toward) {
    ++mSlotAssignments;
    if (mMembers.size() < 2) {
        return;
    }
    std::vector<AISoldier*> members;
    for (const auto& member : mMembers) {
        // The leader keeps slot 0, and a member who is not able keeps his old number.
        if (member->IsAble() && member.get() != mLeader) {
            members.push_back(member.get());
        }
    }
    if (members.empty()) {
        return;
    }
    if (members.size() == 1) {
        members[0]->mFormationSlot = 1;
    } else if (members.size() <= 5) {
        const KvVector3 d = toward - from;
        const float flat = std::sqrt(d.x * d.x + d.y * d.y);
        // A move onto the spot itself has no sides: the team's heading stands in.
        const KvVector3 n = flat > 0.0f ? d * (1.0f / flat) : mHeading;
        // The heading turned a quarter to the left: a move along (1, 0) gives (0, 1). Sorting by
        // it lists the leftmost member first.
        const KvVector3 left(-n.y, n.x, 0.0f);
        // With three or more, the one nearest the destination goes to slot 3, straight behind the
        // leader in wedge and column. Taking him out leaves two to four for the sides, and the
        // switch works on that reduced count.
        if (members.size() >= 3) {
            TakeNearest(members, toward)->mFormationSlot = 3;
        }
        SortByProjection(members, left);
        switch (members.size()) {
        case 2:
            members[0]->mFormationSlot = 1;
            members[1]->mFormationSlot = 2;
            break;
        case 3:
            // The two leftmost share the left file, slots 1 and 4, and the last one has the right
            // to himself. With four left, the right pair fills 2 and 5 in the same way.
            AIFormationPair(members[0], members[1], toward, 1, 4);
            members[2]->mFormationSlot = 2;
            break;
        default:
            AIFormationPair(members[0], members[1], toward, 1, 4);
            AIFormationPair(members[2], members[3], toward, 2, 5);
            break;
        }
    }
    // In hold the stored positions belong to the old numbers; without this, renumbered members
    // would be given each other's places.
    if (mFormation == kAIFormationHold) {
        for (const auto& member : mMembers) {
            if (member->mFormationSlot < kMaxMembers) {
                mSlots[member->mFormationSlot] = member->GetBodyPoint();
            }
        }
    }
}

void AIFireTeam::SetLeader(AISoldier* member) {
    if (!member) {
        return;
    }
    if (mLeader) {
        if (mLeader == member) {
            return;
        }
        // The two swap numbers: if the new leader held slot 4, the old one takes 4 and the new one
        // 0. The number must be copied before it is cleared below.
        mLeader->mFormationSlot = member->mFormationSlot;
    }
    mLeader = member;
    member->mFormationSlot = 0;
    mLeaderId = member->mHumanObjectId;
    if (mFormation == kAIFormationHold) {
        mSlots[0] = member->GetBodyPoint();
    }
}
