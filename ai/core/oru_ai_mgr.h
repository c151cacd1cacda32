#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/team/ai_company.h"
#include "foundation/containers/array.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/managers/ai_mgr.h"

class IOruSimController;
class KvCoverPoint;
class KvGameMessage;
class KvSimLevel;
class OruSimController;

// The AI manager: the registry of company AIs (one per side, each owning its unit tree), the
// pools behaviours and behaviour stacks are taken from, the AI switch, and the handlers that
// carry the player's orders to fire teams.
class OruAIMgr : public KvAIMgr, public IOruAIMgr {
public:
    // Pool sizes: objects per block and blocks at creation.
    static constexpr int32_t kStackBlock = 50, kStackBlocks = 12;
    static constexpr int32_t kLocationBlock = 50, kLocationBlocks = 4;
    static constexpr int32_t kMoveInFormationBlock = 10, kMoveInFormationBlocks = 5;
    static constexpr int32_t kCoverAreaBlock = 5, kCoverAreaBlocks = 10;
    static constexpr int32_t kEngageThreatBlock = 5, kEngageThreatBlocks = 10;
    // Sides a save may hold.
    static constexpr uint32_t kMaxCompanies = 64;

    OruAIMgr();
    ~OruAIMgr() override;
    OruAIMgr(const OruAIMgr&) = delete;
    OruAIMgr& operator=(const OruAIMgr&) = delete;

    const char* GetClassName() const override { return "AI"; }
    uint16_t GetClassId() const override { return 20; }
    // The base initialisation, then the five pools; without pools on a failure.
    int32_t Initialize() override;
    int32_t RegisterHandlers() override;
    int32_t RegisterCreators() override;
    // The frame: nothing unless the simulation is local, the game is in its mission state and
    // the objects are active.
    void Update() override;
    // Every mission builds its units anew; the argument makes no difference.
    void Reset(uint8_t quick) override;
    void ResetMission();

    // The company count and each company's record. A save whose record is short or damaged
    // fails the reader and leaves the registry as it was; one that reads whole replaces it.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    AICompany* AddCompanyAI(uint32_t company, const KvString& name) override;
    AIPlatoon* AddPlatoonAI(int32_t company, int32_t platoon, const KvString& name) override;
    AIFireTeam* AddFireTeamAI(int32_t company, int32_t platoon, int32_t team, const KvString& name,
                              bool aiLed) override;
    AISoldier* AddSoldierAI(int32_t company, int32_t platoon, int32_t team, int32_t member,
                            const KvString& name, int32_t objectId) override;
    AIVehicle* AddVehicleAI(int32_t company, int32_t vehicle, const KvString& name,
                            int32_t objectId) override;
    AIVehicle* AddVehicleAIOfKind5(int32_t company, int32_t vehicle, const KvString& name,
                                   int32_t objectId) override;
    void AddPlatoonStation(AIPlatoon* platoon, const OruAIStation& station) override;
    void OnVehicleDestroyedBy(IOruSimController* killer, IOruSimController* vehicle) override;
    const KvVector3* GetMarkPosition() const override;
    KvSimLevel* GetMarkLevel() const override;
    const KvVector3* GetSecondMarkPosition() const override;
    KvSimLevel* GetSecondMarkLevel() const override;
    // The debug commands' work: every fire team and soldier notifies its behaviours, in index
    // order; and a path to every enemy soldier, ordered or only tested (a sound tells the test).
    void ReportAll();
    void TestPathsToEnemies(bool giveOrders);
    bool AppendFireTeamMove(int32_t company, int32_t platoon, int32_t team, const KvVector3& point,
                            KvSimLevel* level) override;
    bool RemoveLastFireTeamBehavior(int32_t company, int32_t platoon, int32_t team) override;
    // Path searches asked for by the layers below.
    AIPath* CreatePath() override;
    void DestroyPath(AIPath* path) override;
    bool StartPath(AIPath* path, const KvVector3& from, const KvVector3& to, KvSimLevel* fromLevel) override;
    bool StepPath(AIPath* path, int32_t budget, bool& found) override;
    void TakePathPoints(AIPath* path, std::vector<KvVector3>& out) override;

    // Lookups; null when any level is missing.
    AICompany* GetCompanyAI(int32_t company) const override;
    int32_t GetCompanyCount() const { return mCompanies.GetCount(); }
    AIPlatoon* GetPlatoonAI(int32_t company, int32_t platoon) const override;
    AIFireTeam* GetFireTeamAI(int32_t company, int32_t platoon, int32_t team) const override;
    AISoldier* GetSoldierAI(int32_t company, int32_t platoon, int32_t team, int32_t member) const;
    // Through the controller's company and the soldier's own indices; null for anything but a soldier.
    AISoldier* GetSoldierAIOfHuman(IOruSimController* human) const override;
    // The vehicle AI of the controller's company that drives it; null for anything but a vehicle.
    static AIVehicle* GetVehicleAI(OruSimController* controller);
    // Only a vehicle AI of the general ground variant.
    AIVehicle* GetVehicleAIByIndex(int32_t company, int32_t vehicle) const;

    // The nearest free cover point within the radius that hides the position from the threat
    // (any, without one), with its level. The cover spots round vehicles join when the vehicle
    // AI keeps them; the company and the wrecks-only flag choose among those.
    bool FindCoverNearVehicles(const KvVector3& position, KvSimLevel* level, const KvVector3* threat,
                               KvSimLevel*& foundLevel, KvCoverPoint*& cover, float radius, int32_t company,
                               bool wrecksOnly) const;

    // One object from its pool, growing the pool by a block when none is free.
    LocationBehavior* GetLocationBehavior();
    MoveInFormationBehavior* GetMoveInFormationBehavior();
    CoverAreaBehavior* GetCoverAreaBehavior();
    EngageThreatBehavior* GetEngageThreatBehavior();
    KvMemoryPool<AIBehaviorStack>* GetStackPool() const { return mStackPool.get(); }
    KvMemoryPool<LocationBehavior>* GetLocationPool() const { return mLocationPool.get(); }
    KvMemoryPool<MoveInFormationBehavior>* GetMoveInFormationPool() const {
        return mMoveInFormationPool.get();
    }
    KvMemoryPool<CoverAreaBehavior>* GetCoverAreaPool() const { return mCoverAreaPool.get(); }
    KvMemoryPool<EngageThreatBehavior>* GetEngageThreatPool() const { return mEngageThreatPool.get(); }

    // A plan's restart step rebuilds the plan of its fire team or vehicle: the rebuild empties
    // the stack the step runs from, so it waits for the end of the frame's unit updates. A unit
    // asks once however often it asks.
    void RequestPlanRestart(AIObject* unit, int32_t planId);
    // The waiting rebuilds, of the units that are still in the tree.
    void RunPlanRestarts();

    bool IsAIEnabled() const { return mAIEnabled; }
    void SetAIEnabled(bool on) { mAIEnabled = on; }
    // Whether the console's "aiinfo" display is on.
    bool IsInfoDisplayOn() const;

    // The player's orders to one fire team, addressed by three unsigned parameters.
    void HandleMovementROE(KvGameMessage* message);
    void HandleCombatROE(KvGameMessage* message);
    void HandleFormationROE(KvGameMessage* message);
    void HandleMove(KvGameMessage* message);
    void HandleCancelMove(KvGameMessage* message);
    void HandleCover(KvGameMessage* message);
    void HandleDoorAction(KvGameMessage* message);

private:
    void ClearCompanyAIs();
    void DestroyPools();
    // The addressed fire team, or null (logged) when it does not exist or the sender may not
    // command it; `extra` parameters must follow the address.
    AIFireTeam* OrderedFireTeam(const KvGameMessage* message, int32_t extra, const char* handler) const;
    // Queues the team paths of the waypoint's plan; false when the waypoint has none.
    bool QueuePlanPaths(AIFireTeam* team, int32_t waypointId);

    std::unique_ptr<KvMemoryPool<LocationBehavior>> mLocationPool;
    std::unique_ptr<KvMemoryPool<MoveInFormationBehavior>> mMoveInFormationPool;
    std::unique_ptr<KvMemoryPool<CoverAreaBehavior>> mCoverAreaPool;
    std::unique_ptr<KvMemoryPool<EngageThreatBehavior>> mEngageThreatPool;
    std::unique_ptr<KvMemoryPool<AIBehaviorStack>> mStackPool;
    bool OwnsUnit(const AIObject* unit) const;

    KvArray<AICompany*> mCompanies{1};
    bool mAIEnabled = true;
    struct PlanRestart {
        AIObject* mUnit = nullptr;
        int32_t mPlanId = -1;
    };
    std::vector<PlanRestart> mPlanRestarts;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruAIMgr* gOruAIMgr;
