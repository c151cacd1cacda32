#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/ai_object.h"
#include "foundation/maths/vector.h"
#include "framework/interfaces/ai_mgr_interface.h"

// The units below the company. Stand-ins: they hold their place in the tree, their orders and
// their records, and count the frames they are given; their tactics join them here.

// True while the AI manager's switch lets units act (always, without a manager).
bool AIIsEnabled();

// A unit's children, owned, addressed by their index.
template <typename Unit> using AIUnitList = std::vector<std::unique_ptr<Unit>>;

template <typename Unit> Unit* AIUnitAt(const AIUnitList<Unit>& units, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < units.size() ? units[static_cast<size_t>(index)].get()
                                                                   : nullptr;
}

class AISoldier final : public AIObject {
public:
    // Bytes of the smallest record: the common part and the object id.
    static constexpr size_t kMinRecordSize = 10;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsSoldier() const override { return true; }

    int32_t mObjectId = -1;
    int32_t mUpdateCount = 0;
};

class AIFireTeam final : public AIObject {
public:
    static constexpr size_t kMinRecordSize = 27;
    static constexpr uint32_t kMaxMembers = 64;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsFireTeam() const override { return true; }
    AIObject* GetChild(int32_t index) const override { return AIUnitAt(mMembers, index); }

    // Null unless the member index is the member count.
    AISoldier* AddSoldier(int32_t member, const KvString& name, int32_t objectId);
    AISoldier* GetMember(int32_t member) const { return AIUnitAt(mMembers, member); }

    // The player's orders. Ordered rules of engagement keep their range whatever was sent.
    void SetOrderedMovementROE(int32_t value);
    void SetOrderedCombatROE(int32_t value);
    void SetOrderedFormationROE(int32_t value);
    void OrderMove(const KvVector3& position, bool replace);
    void CancelLastMove();
    void OrderCover(const KvVector3& direction, float tolerance);
    void OrderDoorAction(bool ordered, int32_t argument, int32_t mode);

    int32_t mParentIndex = -1;
    // Led by the AI rather than by a player.
    uint8_t mAutonomous = 0;
    int32_t mOrderedMovementROE = 0;
    int32_t mOrderedCombatROE = 0;
    int32_t mOrderedFormationROE = 0;
    AIUnitList<AISoldier> mMembers;

    // What the last orders asked, until the team carries them out itself.
    int32_t mMoveOrders = 0;
    KvVector3 mMovePosition;
    bool mMoveReplace = false;
    int32_t mCancelledMoves = 0;
    KvVector3 mCoverDirection;
    float mCoverTolerance = 0.0f;
    int32_t mDoorArgument = -1;
    int32_t mDoorMode = -1;
    int32_t mUpdateCount = 0;
};

class AIPlatoon final : public AIObject {
public:
    static constexpr size_t kMinRecordSize = 14;
    static constexpr uint32_t kMaxFireTeams = 64;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsPlatoon() const override { return true; }
    AIObject* GetChild(int32_t index) const override { return AIUnitAt(mFireTeams, index); }

    AIFireTeam* AddFireTeam(int32_t platoon, int32_t team, const KvString& name, bool autonomous);
    AISoldier* AddSoldier(int32_t team, int32_t member, const KvString& name, int32_t objectId);
    AIFireTeam* GetFireTeam(int32_t team) const { return AIUnitAt(mFireTeams, team); }

    int32_t mParentIndex = -1;
    AIUnitList<AIFireTeam> mFireTeams;
    // The posts the mission gives the platoon to hold.
    std::vector<OruAIStation> mStations;
    int32_t mUpdateCount = 0;
};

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
