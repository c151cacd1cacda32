/*
 * Runs a platoon between its company and its fire teams. Each enabled update first drives the
 * teams and then lets ShareContacts pass a fresh threat from one team to the autonomous teams near
 * it. AssignPositions hands defensive positions to the nearest free soldiers, once per mode, with
 * mPositionMode remembering which set is out. A held position is linked from both ends: the
 * soldier points at it and it stores the object id of the soldier's human, so both ends have to
 * change together. Load and Save must agree on the order of the fields.
 */
#include "ai/team/ai_platoon.h"

#include <algorithm>
#include <cmath>

#include "ai/team/ai_unit_records.h"
#include "framework/objects/clock.h"
#include "simulation/oru_sim_controller.h"

namespace {

// Start value for the searches for the smallest squared distance. It equals 10,000 m squared, so a
// candidate at or beyond that distance is not chosen.
constexpr float kAIFarAway = 1.0e8f;
constexpr int32_t kAINoOrder = 99999;

float AIDistanceSquared(const KvVector3& a, const KvVector3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The leader's human when it is in the world and alive.
IOruSimController* AIStandingLeader(const AIFireTeam& team) {
    IOruSimController* human = team.mLeader ? team.mLeader->GetHuman() : nullptr;
    return human && human->IsInSimulation() && !human->IsDead() ? human : nullptr;
}

} // namespace

bool IsPointInSector(const KvVector3& point, const KvVector3& origin, const KvVector3& facing, float arc) {
    const float dx = point.x - origin.x;
    const float dy = point.y - origin.y;
    // So close to the origin the direction means nothing, so the point counts as covered whatever
    // the facing and the arc.
    if (dx * dx + dy * dy < 0.01f) {
        return true;
    }
    // The angle from its sine and cosine: exact at both ends, where an arc cosine is not.
    const float cross = facing.x * dy - facing.y * dx;
    const float dot = facing.x * dx + facing.y * dy;
    // The absolute value makes both sides alike, so the arc reaches that far to the left and to
    // the right. Neither vector needs unit length, as a scale affects both arguments equally. From
    // (0, 1) facing (-1, 0), a threat at (60, 0) gives cross 1 and dot -60, an angle of about
    // 3.12, outside an arc of 0.3.
    return std::atan2(std::fabs(cross), dot) < arc;
}

AIPlatoon::~AIPlatoon() {
    // The soldiers go first: they point at the positions.
    mFireTeams.clear();
    mPositions.clear();
}

// ---- the record ----

void AIPlatoon::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    mParentIndex = in.ReadI32();
    AILoadUnits(mFireTeams, in, kMaxFireTeams, [](AIFireTeam&) {});
    // The soldiers' pointers have to go before the old positions are freed below, or they would
    // dangle. A loaded position therefore names its holder by id, while no soldier points back at
    // it.
    for (const auto& team : mFireTeams) {
        for (const auto& member : team->mMembers) {
            member->SetAssignedPosition(nullptr);
        }
    }
    mPositions.clear();
    const uint32_t count = in.ReadU32();
    // The count is checked against the bytes left and the cap before anything is allocated. If it
    // is refused, the list stays empty.
    if (in.CheckCount(count, PlatoonPosition::kRecordSize, kMaxPositions)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            auto position = std::make_unique<PlatoonPosition>();
            ReadVector3(in, position->mPosition);
            ReadVector3(in, position->mFacing);
            position->mArc = in.ReadF32();
            position->mAlerted = in.ReadBool();
            position->mOrder = in.ReadI32();
            position->mAssigned = in.ReadI32();
            position->mId = in.ReadI32();
            mPositions.push_back(std::move(position));
        }
    }
    mSavedFlag = in.ReadBool();
    mPositionMode = in.ReadI32();
    // Modes 0 to 2 are the ones AssignPositions works with. Ok() comes first so that a read that
    // already failed is not reported again as a bad mode.
    if (in.Ok() && (mPositionMode < 0 || mPositionMode > 2)) {
        in.ReportDamage("AIPlatoon");
        in.SetFailed();
    }
}

// Writes the fields in the order Load reads them. A position takes 12 + 12 + 4 + 1 + 4 + 4 + 4 =
// 41 bytes, which must stay equal to kRecordSize, since Load checks the count with it.
void AIPlatoon::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteI32(mParentIndex);
    AISaveUnits(mFireTeams, out);
    out.WriteU32(static_cast<uint32_t>(mPositions.size()));
    for (const auto& position : mPositions) {
        WriteVector3(out, position->mPosition);
        WriteVector3(out, position->mFacing);
        out.WriteF32(position->mArc);
        out.WriteU8(position->mAlerted ? 1 : 0);
        out.WriteI32(position->mOrder);
        out.WriteI32(position->mAssigned);
        out.WriteI32(position->mId);
    }
    out.WriteU8(mSavedFlag ? 1 : 0);
    out.WriteI32(mPositionMode);
}

// ---- the frame ----

void AIPlatoon::Update() {
    // A platoon that is switched off keeps its update count and the mSharedThisFrame of its last
    // active frame.
    if (!AIIsEnabled() || !mEnabled) {
        return;
    }
    ++mUpdateCount;
    // The teams go first, so that sharing sees the threats and alert levels as their updates leave
    // them.
    for (const auto& team : mFireTeams) {
        team->Update();
    }
    mSharedThisFrame = ShareContacts();
}

bool AIPlatoon::ShareContacts() {
    bool shared = false;
    for (const auto& team : mFireTeams) {
        if (!team->mLeader) {
            continue;
        }
        const ThreatRecord* newest = team->FindNewestThreat();
        // The age is the contact's time against the last share, not against now. After a share at
        // 10.0 a contact from 12.0 is not enough, one from 12.01 is. ShareContact moves
        // mLastShareTime, so a later team in the same pass is measured against the new time.
        if (team->mAlertLevel > 0 && AIStandingLeader(*team) && newest &&
            newest->mTime - mLastShareTime > kShareInterval) {
            // A copy: sharing may grow the source's own list.
            const ThreatRecord record = *newest;
            ShareContact(record, team.get());
            shared = true;
        }
        // The result depends on the list order: a team that is not autonomous clears what earlier
        // teams set, though their contact has already gone out. A team without a leader is passed
        // over above and clears nothing.
        if (!team->mAutonomous) {
            shared = false;
        }
    }
    return shared;
}

void AIPlatoon::ShareContact(const ThreatRecord& record, AIFireTeam* source) {
    (void)source;
    mLastShareTime = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    for (const auto& team : mFireTeams) {
        if (!team->mLeader || !team->mAutonomous) {
            continue;
        }
        IOruSimController* leader = AIStandingLeader(*team);
        // The leader's position stands for the whole team: with the leader dead or out of range,
        // members closer to the contact do not get it.
        if (leader && AIDistanceSquared(record.mPosition, leader->GetPosition()) < kShareRangeSquared) {
            team->ShareThreat(record);
        }
    }
    // Both searches run over all the teams, including those that were not given the contact, and
    // can yield null.
    mNearestTeam = FindNearestTeam(record.mPosition);
    mFarthestTeam = FindFarthestTeam(record.mPosition);
}

// ---- units ----

AIFireTeam* AIPlatoon::AddFireTeam(int32_t platoon, int32_t team, const KvString& name, bool autonomous) {
    // Null when the index is not the next free one; the parent and the autonomous flag are then
    // left alone.
    AIFireTeam* unit = AIAppendUnit(mFireTeams, team, name);
    if (unit) {
        unit->mParentIndex = platoon;
        unit->mAutonomous = autonomous;
    }
    return unit;
}

AISoldier* AIPlatoon::AddSoldier(int32_t team, int32_t member, const KvString& name, int32_t objectId) {
    AIFireTeam* unit = GetFireTeam(team);
    return unit ? unit->AddSoldier(team, member, name, objectId) : nullptr;
}

AISoldier* AIPlatoon::FindNearestFreeSoldier(const KvVector3& point) const {
    AISoldier* nearest = nullptr;
    float best = kAIFarAway;
    for (const auto& team : mFireTeams) {
        for (const auto& member : team->mMembers) {
            if (member->GetAssignedPosition() || !member->IsAble()) {
                continue;
            }
            const float d = AIDistanceSquared(member->GetBodyPoint(), point);
            // The strict comparison lets the first soldier in team and member order win a tie.
            if (d < best) {
                best = d;
                nearest = member.get();
            }
        }
    }
    return nearest;
}

AISoldier* AIPlatoon::FindNearestBackblastSoldier(const AISoldier* asking) const {
    if (!asking) {
        return nullptr;
    }
    const KvVector3 from = asking->GetBodyPoint();
    AISoldier* nearest = nullptr;
    float best = kAIFarAway;
    for (const auto& team : mFireTeams) {
        for (const auto& member : team->mMembers) {
            // Leaves out the asking soldier, who would otherwise be the nearest at distance 0.
            // Soldiers who hold a position still qualify here, unlike in FindNearestFreeSoldier.
            if (member.get() == asking || !member->IsAble() || !member->HoldsLoadedType5Weapon()) {
                continue;
            }
            const float d = AIDistanceSquared(member->GetBodyPoint(), from);
            if (d < best) {
                best = d;
                nearest = member.get();
            }
        }
    }
    return nearest;
}

AIFireTeam* AIPlatoon::FindNearestTeam(const KvVector3& point) const {
    AIFireTeam* found = nullptr;
    float best = kAIFarAway;
    for (const auto& team : mFireTeams) {
        float d = 0.0f;
        if (team->FindNearestMember(point, d) && d < best) {
            best = d;
            found = team.get();
        }
    }
    return found;
}

AIFireTeam* AIPlatoon::FindFarthestTeam(const KvVector3& point) const {
    AIFireTeam* found = nullptr;
    // Below any squared distance, so that a team at distance 0 can still be found. A team is
    // judged by its nearest member, so the farthest team is the one whose nearest member is
    // farthest away.
    float best = -1.0f;
    for (const auto& team : mFireTeams) {
        float d = 0.0f;
        if (team->FindNearestMember(point, d) && d > best) {
            best = d;
            found = team.get();
        }
    }
    return found;
}

int32_t AIPlatoon::CountLivingSoldiers() const {
    int32_t living = 0;
    for (const auto& team : mFireTeams) {
        living += team->mLivingCount;
    }
    return living;
}

// Shifts all the numbers by the same amount, which keeps order and gaps. The given team counts
// towards the smallest: with 4, 6 and 9, where 4 is given, the shift yields 1, 3 and 6, and the
// given team then drops to 0.
void AIPlatoon::RenumberTeamOrder(AIFireTeam* given) {
    int32_t smallest = kAINoOrder;
    for (const auto& team : mFireTeams) {
        if (team->mOrderNumber < smallest) {
            smallest = team->mOrderNumber;
        }
    }
    for (const auto& team : mFireTeams) {
        // Numbers come from saves too: the difference wraps rather than overflows.
        team->mOrderNumber = static_cast<int32_t>(static_cast<uint32_t>(team->mOrderNumber) -
                                                  static_cast<uint32_t>(smallest) + 1u);
    }
    if (given) {
        given->mOrderNumber = 0;
    }
}

// ---- positions ----

PlatoonPosition* AIPlatoon::AddPosition(int32_t id, const KvVector3& position, const KvVector3& facing,
                                        float arc, int32_t order, bool alerted) {
    auto record = std::make_unique<PlatoonPosition>();
    record->mId = id;
    record->mPosition = position;
    const float squared = facing.x * facing.x + facing.y * facing.y + facing.z * facing.z;
    // 0.01 is the square of 0.1. Too short a facing gives no usable direction, and dividing by its
    // length could mean dividing by zero.
    if (squared < 0.01f) {
        record->mFacing = KvVector3(1.0f, 0.0f, 0.0f);
    } else {
        const float length = std::sqrt(squared);
        record->mFacing = KvVector3(facing.x / length, facing.y / length, facing.z / length);
    }
    record->mArc = arc;
    record->mOrder = order;
    record->mAlerted = alerted;
    mPositions.push_back(std::move(record));
    // The list holds pointers, so this address stays valid while further positions are added,
    // until Load or the destructor clears the list.
    return mPositions.back().get();
}

PlatoonPosition* AIPlatoon::FindPosition(int32_t id) const {
    for (const auto& position : mPositions) {
        // With duplicate ids the one added first is found.
        if (position->mId == id) {
            return position.get();
        }
    }
    return nullptr;
}

// Sets both ends of the link. Without a free able soldier it changes nothing and returns false.
bool AIPlatoon::GiveToNearest(PlatoonPosition& position) {
    AISoldier* soldier = FindNearestFreeSoldier(position.mPosition);
    if (!soldier) {
        return false;
    }
    soldier->SetAssignedPosition(&position);
    position.mAssigned = soldier->mHumanObjectId;
    return true;
}

void AIPlatoon::AssignPositions(bool alerted, const KvVector3& threat) {
    const int32_t mode = alerted ? 1 : 2;
    if (mPositionMode == mode) {
        return;
    }
    if (mPositionMode != 0) {
        for (const auto& team : mFireTeams) {
            for (const auto& member : team->mMembers) {
                if (PlatoonPosition* held = member->GetAssignedPosition()) {
                    held->mAssigned = -1;
                    member->SetAssignedPosition(nullptr);
                }
            }
        }
        // A position whose holder is no longer in the tree is free as well.
        for (const auto& position : mPositions) {
            position->mAssigned = -1;
        }
    }
    // Set before anything is handed out, so the mode counts as done even if the soldiers run out,
    // and a repeated call does not try again.
    mPositionMode = mode;
    // Each order that occurs, smallest first: stepping through every number between the smallest
    // and the largest would take as long as the orders a damaged setup names are far apart.
    std::vector<int32_t> orders;
    for (const auto& position : mPositions) {
        orders.push_back(position->mOrder);
    }
    std::sort(orders.begin(), orders.end());
    // std::unique drops just neighbouring duplicates, hence the sort before it: 5, 2, 2 becomes 2,
    // 5.
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    std::vector<PlatoonPosition*> waiting;
    for (int32_t order : orders) {
        for (const auto& position : mPositions) {
            if (position->mOrder != order || position->mAlerted != alerted) {
                continue;
            }
            // Positions that cover the threat are served at once, the others of the same order
            // wait for the loop below. An order used just by the other set hands out nothing.
            if (!IsPointInSector(threat, position->mPosition, position->mFacing, position->mArc)) {
                waiting.push_back(position.get());
            } else if (!GiveToNearest(*position)) {
                // Nobody becomes free during the hand-out, so once one position finds no soldier
                // the remaining ones would not either.
                return;
            }
        }
        for (PlatoonPosition* position : waiting) {
            if (!GiveToNearest(*position)) {
                return;
            }
        }
        waiting.clear();
    }
}
