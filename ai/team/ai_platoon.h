#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/team/ai_fire_team.h"
#include "foundation/maths/vector.h"

// One defensive position of a platoon.
struct PlatoonPosition {
    // Position, facing, arc, alerted, order, assigned, id: no padding.
    static constexpr size_t kRecordSize = 41;

    KvVector3 mPosition;
    KvVector3 mFacing{1.0f, 0.0f, 0.0f};
    float mArc = 0.0f;
    // Of the set held while alerted, or of the relaxed one.
    bool mAlerted = false;
    // Handed out smallest first.
    int32_t mOrder = 0;
    // Object id of the holder's human; -1 while free.
    int32_t mAssigned = -1;
    int32_t mId = 0;
};

// The sector test: the horizontal angle between the facing and the direction from the origin to
// the point is below the arc, or the point lies within 0.1 of the origin horizontally.
bool IsPointInSector(const KvVector3& point, const KvVector3& origin, const KvVector3& facing, float arc);

// Sits between a company and its fire teams: drives the teams, spreads a fresh contact of one
// team to its sister teams nearby, hands out the platoon's defensive positions and keeps the
// teams' move-order numbers compact.
class AIPlatoon final : public AIObject {
public:
    // The common part, the parent index, two zero counts, the flag and the mode.
    static constexpr size_t kMinRecordSize = 23;
    static constexpr uint32_t kMaxFireTeams = 64;
    static constexpr uint32_t kMaxPositions = 4096;
    // Newer than the last shared contact by more than this, a contact is shared again.
    static constexpr float kShareInterval = 2.0f;
    // Squared reach of a shared contact (125 m).
    static constexpr float kShareRangeSquared = 15625.0f;

    ~AIPlatoon() override;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsPlatoon() const override { return true; }
    AIObject* GetChild(int32_t index) const override { return AIUnitAt(mFireTeams, index); }

    AIFireTeam* AddFireTeam(int32_t platoon, int32_t team, const KvString& name, bool autonomous);
    AISoldier* AddSoldier(int32_t team, int32_t member, const KvString& name, int32_t objectId);
    AIFireTeam* GetFireTeam(int32_t team) const { return AIUnitAt(mFireTeams, team); }

    // A facing shorter than 0.1 becomes the world's forward axis.
    PlatoonPosition* AddPosition(int32_t id, const KvVector3& position, const KvVector3& facing, float arc,
                                 int32_t order, bool alerted);
    PlatoonPosition* FindPosition(int32_t id) const;
    // Hands the set of the mode out, lowest order first and, within an order, the positions
    // covering the threat first; a repeated mode hands out nothing.
    void AssignPositions(bool alerted, const KvVector3& threat);
    AISoldier* FindNearestFreeSoldier(const KvVector3& point) const;
    AISoldier* FindNearestBackblastSoldier(const AISoldier* asking) const;
    AIFireTeam* FindNearestTeam(const KvVector3& point) const;
    AIFireTeam* FindFarthestTeam(const KvVector3& point) const;
    int32_t CountLivingSoldiers() const;
    // The smallest number becomes 1 and the given team 0.
    void RenumberTeamOrder(AIFireTeam* given);
    bool ShareContacts();
    void ShareContact(const ThreatRecord& record, AIFireTeam* source);

    int32_t mParentIndex = -1;
    AIUnitList<AIFireTeam> mFireTeams;
    AISoldier* mPlayerSoldier = nullptr;
    AIFireTeam* mNearestTeam = nullptr;
    AIFireTeam* mFarthestTeam = nullptr;
    float mLastShareTime = 0.0f;
    bool mSharedThisFrame = false;
    std::vector<std::unique_ptr<PlatoonPosition>> mPositions;
    // 0 never handed out, 1 the alerted set, 2 the relaxed set.
    int32_t mPositionMode = 0;
    bool mEnabled = true;
    bool mSavedFlag = false;
    int32_t mUpdateCount = 0;

private:
    // False when no free able soldier is left.
    bool GiveToNearest(PlatoonPosition& position);
};
