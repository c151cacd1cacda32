#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/ai_object.h"
#include "ai/ai_platoon.h"
#include "ai/ai_soldier.h"
#include "foundation/maths/vector.h"
#include "framework/interfaces/ai_mgr_interface.h"

// A vehicle under AI control, of the general ground variant or of the variant for vehicle kind 5,
// whose record holds the common part twice.
class AIVehicle final : public AIObject {
public:
    static constexpr size_t kMinRecordSize = 14;

    explicit AIVehicle(bool kind5) : mKind5(kind5) {}

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsVehicle() const override { return true; }
    // True only for the general ground variant.
    bool IsGroundVariant() const { return !mKind5; }
    void PreUpdate();

    bool mKind5 = false;
    int32_t mCompanyIndex = -1;
    int32_t mObjectId = -1;
    int32_t mUpdateCount = 0;
    int32_t mPreUpdateCount = 0;

private:
    void LoadOwn(KvBinaryReader& in);
    void SaveOwn(KvBinaryWriter& out) const;
};
