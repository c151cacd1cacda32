#include "ai/ai_units.h"

#include "ai/oru_ai_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

bool AIIsEnabled() {
    return !gOruAIMgr || gOruAIMgr->IsAIEnabled();
}

namespace {

// A new unit at the end of the list, only when its index is the list's count.
template <typename Unit, typename... Args>
Unit* AIAppendUnit(AIUnitList<Unit>& units, int32_t index, const KvString& name, Args&&... args) {
    if (index < 0 || static_cast<size_t>(index) != units.size()) {
        return nullptr;
    }
    units.push_back(std::make_unique<Unit>(std::forward<Args>(args)...));
    units.back()->SetName(name);
    return units.back().get();
}

template <typename Unit> void AISaveUnits(const AIUnitList<Unit>& units, KvBinaryWriter& out) {
    out.WriteU32(static_cast<uint32_t>(units.size()));
    for (const auto& unit : units) {
        unit->Save(out);
    }
}

// Reads a count and that many records; a count the bytes left cannot hold fails the reader before
// anything is made.
template <typename Unit, typename Make>
void AILoadUnits(AIUnitList<Unit>& units, KvBinaryReader& in, uint32_t cap, Make make) {
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, Unit::kMinRecordSize, cap)) {
        return;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        std::unique_ptr<Unit> unit = make(in);
        if (!unit) {
            return;
        }
        unit->Load(in);
        units.push_back(std::move(unit));
    }
}

} // namespace

// ---- AISoldier ----

void AISoldier::Load(KvBinaryReader& in) {
    AIObject::Load(in);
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

// ---- AIFireTeam ----

void AIFireTeam::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    mParentIndex = in.ReadI32();
    mAutonomous = in.ReadU8();
    mOrderedMovementROE = in.ReadI32();
    mOrderedCombatROE = in.ReadI32();
    mOrderedFormationROE = in.ReadI32();
    AILoadUnits(mMembers, in, kMaxMembers, [](KvBinaryReader&) { return std::make_unique<AISoldier>(); });
}

void AIFireTeam::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteI32(mParentIndex);
    out.WriteU8(mAutonomous);
    out.WriteI32(mOrderedMovementROE);
    out.WriteI32(mOrderedCombatROE);
    out.WriteI32(mOrderedFormationROE);
    AISaveUnits(mMembers, out);
}

void AIFireTeam::Update() {
    if (!AIIsEnabled()) {
        return;
    }
    ++mUpdateCount;
    for (const auto& member : mMembers) {
        member->Update();
    }
    if (!mBehaviors->IsEmpty()) {
        mBehaviors->UpdateFireTeam(this);
    }
}

AISoldier* AIFireTeam::AddSoldier(int32_t member, const KvString& name, int32_t objectId) {
    AISoldier* soldier = AIAppendUnit(mMembers, member, name);
    if (soldier) {
        soldier->mObjectId = objectId;
    }
    return soldier;
}

namespace {
// The remainder kept in 0 to n - 1, also for a negative value from a peer.
int32_t AIWrap(int32_t value, int32_t n) {
    const int32_t r = value % n;
    return r < 0 ? r + n : r;
}
} // namespace

void AIFireTeam::SetOrderedMovementROE(int32_t value) {
    mOrderedMovementROE = AIWrap(value, 3);
}

void AIFireTeam::SetOrderedCombatROE(int32_t value) {
    mOrderedCombatROE = AIWrap(value, 3);
}

void AIFireTeam::SetOrderedFormationROE(int32_t value) {
    mOrderedFormationROE = AIWrap(value, 2);
}

void AIFireTeam::OrderMove(const KvVector3& position, bool replace) {
    ++mMoveOrders;
    mMovePosition = position;
    mMoveReplace = replace;
}

void AIFireTeam::CancelLastMove() {
    ++mCancelledMoves;
}

void AIFireTeam::OrderCover(const KvVector3& direction, float tolerance) {
    mCoverDirection = direction;
    mCoverTolerance = tolerance;
}

void AIFireTeam::OrderDoorAction(bool ordered, int32_t argument, int32_t mode) {
    (void)ordered;
    mDoorArgument = argument;
    mDoorMode = mode;
}

// ---- AIPlatoon ----

void AIPlatoon::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    mParentIndex = in.ReadI32();
    AILoadUnits(mFireTeams, in, kMaxFireTeams,
                [](KvBinaryReader&) { return std::make_unique<AIFireTeam>(); });
}

void AIPlatoon::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteI32(mParentIndex);
    AISaveUnits(mFireTeams, out);
}

void AIPlatoon::Update() {
    if (!AIIsEnabled()) {
        return;
    }
    ++mUpdateCount;
    for (const auto& team : mFireTeams) {
        team->Update();
    }
}

AIFireTeam* AIPlatoon::AddFireTeam(int32_t platoon, int32_t team, const KvString& name, bool autonomous) {
    AIFireTeam* unit = AIAppendUnit(mFireTeams, team, name);
    if (unit) {
        unit->mParentIndex = platoon;
        unit->mAutonomous = autonomous ? 1 : 0;
    }
    return unit;
}

AISoldier* AIPlatoon::AddSoldier(int32_t team, int32_t member, const KvString& name, int32_t objectId) {
    AIFireTeam* unit = GetFireTeam(team);
    return unit ? unit->AddSoldier(member, name, objectId) : nullptr;
}

// ---- AIVehicle ----

void AIVehicle::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    if (mKind5) {
        // The variant's own record begins with the common part once more; the second copy is
        // the one kept.
        mBehaviors->Clear();
        AIObject::Load(in);
    }
    LoadOwn(in);
}

void AIVehicle::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    if (mKind5) {
        AIObject::Save(out);
    }
    SaveOwn(out);
}

void AIVehicle::LoadOwn(KvBinaryReader& in) {
    mCompanyIndex = in.ReadI32();
    mObjectId = static_cast<int32_t>(in.ReadU32());
}

void AIVehicle::SaveOwn(KvBinaryWriter& out) const {
    out.WriteI32(mCompanyIndex);
    out.WriteU32(static_cast<uint32_t>(mObjectId));
}

void AIVehicle::Update() {
    if (!AIIsEnabled()) {
        return;
    }
    ++mUpdateCount;
    mBehaviors->UpdateVehicle(this);
}

void AIVehicle::PreUpdate() {
    if (AIIsEnabled()) {
        ++mPreUpdateCount;
    }
}
