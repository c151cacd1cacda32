#pragma once

#include <cstdint>

#include "ai/core/ai_units.h"

// The top of one side's command tree: it builds the tree while a mission populates, drives the
// frame down it and saves and restores it with save games. It has no tactics of its own.
class AICompany final : public AIObject {
public:
    // The common part and two zero counts.
    static constexpr size_t kMinRecordSize = 14;
    static constexpr uint32_t kMaxPlatoons = 256;
    static constexpr uint32_t kMaxVehicles = 256;

    // Record: the common part, the platoon count and records, the vehicle count and records.
    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsCompany() const override { return true; }
    void UpdateVehicles();

    // Each refused (null) unless the new index is the current count of its kind.
    AIPlatoon* AddPlatoon(int32_t company, int32_t platoon, const KvString& name);
    AIFireTeam* AddFireTeam(int32_t platoon, int32_t team, const KvString& name, bool autonomous);
    AISoldier* AddSoldier(int32_t platoon, int32_t team, int32_t member, const KvString& name,
                          int32_t objectId);
    AIVehicle* AddVehicleAI(int32_t company, int32_t vehicle, const KvString& name, int32_t objectId);
    AIVehicle* AddVehicleAIOfKind5(int32_t company, int32_t vehicle, const KvString& name, int32_t objectId);

    AIPlatoon* GetPlatoon(int32_t i) const { return AIUnitAt(mPlatoons, i); }
    AIVehicle* GetVehicleAI(int32_t i) const { return AIUnitAt(mVehicles, i); }
    int32_t GetPlatoonCount() const { return static_cast<int32_t>(mPlatoons.size()); }
    int32_t GetVehicleCount() const { return static_cast<int32_t>(mVehicles.size()); }
    // The living members of its platoons' fire teams as each last counted them.
    int32_t CountLivingSoldiers() const;

    AIUnitList<AIPlatoon> mPlatoons;
    AIUnitList<AIVehicle> mVehicles;
    int32_t mUpdateCount = 0;

private:
    AIVehicle* AddVehicle(int32_t company, int32_t vehicle, const KvString& name, int32_t objectId,
                          bool kind5);
    std::unique_ptr<AIVehicle> MakeVehicleFor(KvBinaryReader& in) const;
};
