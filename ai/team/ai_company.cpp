/*
 * Holds one side's platoons and vehicles in two lists where a unit's index is its position, so
 * units can only be appended in order. Update and Save walk the platoons first and the vehicles
 * second, and Load rebuilds both lists in that same order. Vehicles come in two variants that
 * share a record layout, so loading looks ahead in the stream to pick the class before it reads
 * the record. Failure is carried by the reader, and a caller has to check it before using a loaded
 * company.
 */
#include "ai/team/ai_company.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/game_object_mgr.h"

namespace {

constexpr uint16_t kAIClassId_SimAirVehicle = 70;

} // namespace

// Appends to the lists without clearing them, so it expects a newly made company.
void AICompany::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    uint32_t count = in.ReadU32();
    // Tests the count against the cap and the smallest possible record before anything is
    // allocated, so a damaged count cannot start a huge loop.
    if (!in.CheckCount(count, AIPlatoon::kMinRecordSize, kMaxPlatoons)) {
        return;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        auto platoon = std::make_unique<AIPlatoon>();
        platoon->Load(in);
        // A platoon whose read failed part way is still added here, and the loop then stops at the
        // Ok test. The lists are therefore only usable when the reader is still good at the end.
        mPlatoons.push_back(std::move(platoon));
    }
    count = in.ReadU32();
    if (!in.CheckCount(count, AIVehicle::kMinRecordSize, kMaxVehicles)) {
        return;
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        std::unique_ptr<AIVehicle> vehicle = MakeVehicleFor(in);
        if (!vehicle) {
            return;
        }
        vehicle->Load(in);
        mVehicles.push_back(std::move(vehicle));
    }
}

// The record does not say which variant wrote it, and both write the same layout. The
// population makes the air variant for the air vehicles, whose objects the simulation's part of
// the save has brought back before this one: the vehicle id after the common part names it.
std::unique_ptr<AIVehicle> AICompany::MakeVehicleFor(KvBinaryReader& in) const {
    // Reading from a copy leaves the position of the real reader at the start of the record, where
    // the vehicle's own Load must begin.
    KvBinaryReader peek = in;
    {
        // The probe exists only to step over the common part, whose length varies with the name
        // and the behaviours. The qualified call runs the base class's Load alone and so stops
        // right before the vehicle id.
        AIGroundVehicle probe;
        probe.AIObject::Load(peek);
    }
    const uint32_t objectId = peek.ReadU32();
    if (!peek.Ok()) {
        // The damage was reported by the look ahead; the record is not read again.
        in.SetFailed();
        return nullptr;
    }
    // The ground variant is the default: it is chosen when there is no object manager, when the id
    // does not fit a signed 32-bit number, or when the object is of another class.
    const bool air =
        gKvGameObjectMgr && objectId <= INT32_MAX &&
        gKvGameObjectMgr->GetObjectClassId(static_cast<int32_t>(objectId)) == kAIClassId_SimAirVehicle;
    return air ? std::unique_ptr<AIVehicle>(std::make_unique<AIAirVehicle>())
               : std::unique_ptr<AIVehicle>(std::make_unique<AIGroundVehicle>());
}

void AICompany::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteU32(static_cast<uint32_t>(mPlatoons.size()));
    for (const auto& platoon : mPlatoons) {
        platoon->Save(out);
    }
    out.WriteU32(static_cast<uint32_t>(mVehicles.size()));
    for (const auto& vehicle : mVehicles) {
        vehicle->Save(out);
    }
}

void AICompany::Update() {
    if (!AIIsEnabled()) {
        return;
    }
    // Counts only frames in which the AI is enabled.
    ++mUpdateCount;
    for (const auto& platoon : mPlatoons) {
        platoon->Update();
    }
    for (const auto& vehicle : mVehicles) {
        vehicle->Update();
    }
}

// A separate pass that moves vehicles along their paths, apart from Update and without touching
// its frame count.
void AICompany::UpdateVehicles() {
    if (!AIIsEnabled()) {
        return;
    }
    for (const auto& vehicle : mVehicles) {
        vehicle->PathStep();
    }
}

AIPlatoon* AICompany::AddPlatoon(int32_t company, int32_t platoon, const KvString& name) {
    // With two platoons in the list only index 2 is accepted; 1 would be a duplicate and 3 would
    // leave a gap.
    if (platoon < 0 || static_cast<size_t>(platoon) != mPlatoons.size()) {
        return nullptr;
    }
    mPlatoons.push_back(std::make_unique<AIPlatoon>());
    AIPlatoon* unit = mPlatoons.back().get();
    unit->SetName(name);
    unit->mParentIndex = company;
    return unit;
}

AIFireTeam* AICompany::AddFireTeam(int32_t platoon, int32_t team, const KvString& name, bool autonomous) {
    AIPlatoon* unit = GetPlatoon(platoon);
    // The platoon index is passed on as well as used for the lookup, because the new team records
    // it as its parent.
    return unit ? unit->AddFireTeam(platoon, team, name, autonomous) : nullptr;
}

AISoldier* AICompany::AddSoldier(int32_t platoon, int32_t team, int32_t member, const KvString& name,
                                 int32_t objectId) {
    AIPlatoon* unit = GetPlatoon(platoon);
    return unit ? unit->AddSoldier(team, member, name, objectId) : nullptr;
}

AIVehicle* AICompany::AddVehicle(int32_t company, int32_t vehicle, const KvString& name, int32_t objectId,
                                 bool kind5) {
    // The same append-only rule as for platoons, counted over both vehicle variants together.
    if (vehicle < 0 || static_cast<size_t>(vehicle) != mVehicles.size()) {
        return nullptr;
    }
    mVehicles.push_back(kind5 ? std::unique_ptr<AIVehicle>(std::make_unique<AIAirVehicle>())
                              : std::unique_ptr<AIVehicle>(std::make_unique<AIGroundVehicle>()));
    AIVehicle* unit = mVehicles.back().get();
    unit->SetName(name);
    unit->mCompanyIndex = company;
    unit->mObjectId = objectId;
    return unit;
}

AIVehicle* AICompany::AddVehicleAI(int32_t company, int32_t vehicle, const KvString& name, int32_t objectId) {
    return AddVehicle(company, vehicle, name, objectId, false);
}

AIVehicle* AICompany::AddVehicleAIOfKind5(int32_t company, int32_t vehicle, const KvString& name,
                                          int32_t objectId) {
    return AddVehicle(company, vehicle, name, objectId, true);
}

int32_t AICompany::CountLivingSoldiers() const {
    int32_t living = 0;
    for (const auto& platoon : mPlatoons) {
        living += platoon->CountLivingSoldiers();
    }
    return living;
}
