#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

// The AI units the AI manager makes; only the AI manager looks inside.
class AICompany;
class AIPlatoon;
class AIFireTeam;
class AISoldier;
class AIVehicle;
class IOruSimController;
class AIPath;
class KvSimLevel;

// A platoon's post to hold: a box from one corner along a direction, with its arc.
struct OruAIStation {
    int32_t mId = 0;
    KvVector3 mPosition;
    KvVector3 mDirection;
    float mArc = 0.0f;
    int32_t mPriority = 0;
    uint8_t mInterior = 0;
    int32_t mLevel = 0;
};

// What lower layers ask of the AI manager: the AI units of a mission's organisation. Each
// creation answers the new unit, or null when it refuses it.
class IOruAIMgr {
public:
    // The AI units of a place in the organisation, and a soldier's AI through his controller;
    // null when any level is missing, and always without an AI manager.
    virtual AICompany* GetCompanyAI(int32_t company) const {
        (void)company;
        return nullptr;
    }
    virtual AIPlatoon* GetPlatoonAI(int32_t company, int32_t platoon) const {
        (void)company, (void)platoon;
        return nullptr;
    }
    virtual AIFireTeam* GetFireTeamAI(int32_t company, int32_t platoon, int32_t team) const {
        (void)company, (void)platoon, (void)team;
        return nullptr;
    }
    virtual AISoldier* GetSoldierAIOfHuman(IOruSimController* human) const {
        (void)human;
        return nullptr;
    }

    // Refused unless the index is the number of company AIs so far; every adder below refuses a
    // unit whose index is not the count of its kind so far in its parent, or whose parent is
    // missing.
    virtual AICompany* AddCompanyAI(uint32_t company, const KvString& name) = 0;
    virtual AIPlatoon* AddPlatoonAI(int32_t company, int32_t platoon, const KvString& name) = 0;
    // The fire team is led by the AI, not by a player, when aiLed is set.
    virtual AIFireTeam* AddFireTeamAI(int32_t company, int32_t platoon, int32_t team, const KvString& name,
                                      bool aiLed) = 0;
    virtual AISoldier* AddSoldierAI(int32_t company, int32_t platoon, int32_t team, int32_t member,
                                    const KvString& name, int32_t objectId) = 0;
    // The general ground variant, and the variant for vehicles of kind 5.
    virtual AIVehicle* AddVehicleAI(int32_t company, int32_t vehicle, const KvString& name,
                                    int32_t objectId) = 0;
    virtual AIVehicle* AddVehicleAIOfKind5(int32_t company, int32_t vehicle, const KvString& name,
                                           int32_t objectId) = 0;
    virtual void AddPlatoonStation(AIPlatoon* platoon, const OruAIStation& station) = 0;
    // A respawned soldier takes over the dead one's soldier AI, which then resets; false when the
    // dead soldier had none.
    virtual bool HandOverSoldierAI(int32_t oldId, int32_t newId) {
        (void)oldId, (void)newId;
        return false;
    }
    // Who leads the soldier at this place of the organisation: kNoSoldierAI without a soldier AI,
    // kLedByPlayer when his fire team has no fire-team AI or one the AI does not lead.
    static constexpr int32_t kNoSoldierAI = -1;
    static constexpr int32_t kLedByPlayer = 0;
    static constexpr int32_t kLedByAI = 1;
    virtual int32_t GetSoldierLeadership(int32_t company, int32_t platoon, int32_t team,
                                         int32_t member) const {
        (void)company, (void)platoon, (void)team, (void)member;
        return kNoSoldierAI;
    }

    // The soldier AI of the killer hears that his blast or shot destroyed the vehicle.
    virtual void OnVehicleDestroyedBy(IOruSimController* killer, IOruSimController* vehicle) {
        (void)killer, (void)vehicle;
    }

    // The places the AI's debug commands marked, for the teleport command; a null level while
    // none is marked.
    virtual const KvVector3* GetMarkPosition() const { return nullptr; }
    virtual KvSimLevel* GetMarkLevel() const { return nullptr; }
    virtual const KvVector3* GetSecondMarkPosition() const { return nullptr; }
    virtual KvSimLevel* GetSecondMarkLevel() const { return nullptr; }

    // The obstacle map view's orders to a fire team: a move to the floor point on the level after
    // its other behaviours, or its last behaviour taken back; false without that fire team.
    virtual bool AppendFireTeamMove(int32_t company, int32_t platoon, int32_t team, const KvVector3& point,
                                    KvSimLevel* level) {
        (void)company, (void)platoon, (void)team, (void)point, (void)level;
        return false;
    }
    virtual bool RemoveLastFireTeamBehavior(int32_t company, int32_t platoon, int32_t team) {
        (void)company, (void)platoon, (void)team;
        return false;
    }

    // ---- path searches for the layers below the AI; a path is made and deleted here ----
    // Null until an AI manager exists.
    virtual AIPath* CreatePath() { return nullptr; }
    virtual void DestroyPath(AIPath* path) { (void)path; }
    // The search from `from` on `fromLevel` to `to`; false when it cannot start.
    virtual bool StartPath(AIPath* path, const KvVector3& from, const KvVector3& to, KvSimLevel* fromLevel) {
        (void)path, (void)from, (void)to, (void)fromLevel;
        return false;
    }
    // A slice of the search within the budget: false once it has failed; `found` once its path is
    // complete.
    virtual bool StepPath(AIPath* path, int32_t budget, bool& found) {
        (void)path, (void)budget;
        found = false;
        return false;
    }
    // The found path's points, in travel order, appended to `out`; the path gives its lists back.
    virtual void TakePathPoints(AIPath* path, std::vector<KvVector3>& out) { (void)path, (void)out; }

protected:
    ~IOruAIMgr() = default;
};

// Until an AI manager is wired: no AI, so every unit is refused.
class OruDefaultAIMgr : public IOruAIMgr {
public:
    static OruDefaultAIMgr& Instance();

    AICompany* AddCompanyAI(uint32_t, const KvString&) override { return nullptr; }
    AIPlatoon* AddPlatoonAI(int32_t, int32_t, const KvString&) override { return nullptr; }
    AIFireTeam* AddFireTeamAI(int32_t, int32_t, int32_t, const KvString&, bool) override { return nullptr; }
    AISoldier* AddSoldierAI(int32_t, int32_t, int32_t, int32_t, const KvString&, int32_t) override {
        return nullptr;
    }
    AIVehicle* AddVehicleAI(int32_t, int32_t, const KvString&, int32_t) override { return nullptr; }
    AIVehicle* AddVehicleAIOfKind5(int32_t, int32_t, const KvString&, int32_t) override { return nullptr; }
    void AddPlatoonStation(AIPlatoon*, const OruAIStation&) override {}
};

// Never null: the default until the composition root wires the AI manager.
extern IOruAIMgr* gIOruAIMgr;
