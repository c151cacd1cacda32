#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class AIFireTeam;
class AIVehicle;
class SetupFilePlanEntry;
template <typename T> class KvArray;

// What lower layers ask of the script manager: the mission's script, and the game's
// occurrences that the script's blocks wait for.
class IOruScriptMgr {
public:
    // The mission's compiled script, as its file holds it.
    virtual void LoadCompiledScript(const KvString& compiled) = 0;
    // The mission has no compiled script.
    virtual void SetNoScript() = 0;
    // Starts the mission's script; it runs once per mission.
    virtual void StartScripts() = 0;
    // The game's time limit has passed: the mission is won.
    virtual void MissionAccomplished() = 0;
    // A soldier placed a hand-held item of item type 3 there.
    virtual void ItemPlacedAt(const KvVector3& position) { (void)position; }
    // A door came to rest open or closed.
    virtual void DoorOpened(int32_t objectId) { (void)objectId; }
    virtual void DoorClosed(int32_t objectId) { (void)objectId; }
    // A breakable object or a target was destroyed.
    virtual void ObjectDestroyed(int32_t objectId) { (void)objectId; }
    // A soldier used a manipulatable object.
    virtual void ObjectUsed(int32_t objectId) { (void)objectId; }
    // Nothing in the game raises this one; a script may still wait for it.
    virtual void SignalEvent21() {}
    // A rescuer took the hostage or captive over, or lost it; a hostage reached extraction.
    virtual void CaptiveFollowing(int32_t objectId) { (void)objectId; }
    virtual void CaptiveStopped(int32_t objectId) { (void)objectId; }
    virtual void HostageArrived(int32_t objectId) { (void)objectId; }
    // The unit drops what it does and its members with it, and follows the plan of that id of
    // the list; without such a plan it is left with nothing to do.
    virtual void BuildFireTeamPlan(AIFireTeam* team, const KvArray<SetupFilePlanEntry>& plans,
                                   int32_t planId) = 0;
    virtual void BuildVehiclePlan(AIVehicle* vehicle, const KvArray<SetupFilePlanEntry>& plans,
                                  int32_t planId) = 0;
    // The same with the current mission's plans.
    virtual void RestartFireTeamPlan(AIFireTeam* team, int32_t planId) = 0;
    virtual void RestartVehiclePlan(AIVehicle* vehicle, int32_t planId) = 0;

protected:
    ~IOruScriptMgr() = default;
};

// Until a script manager is wired: no script to run.
class OruDefaultScriptMgr : public IOruScriptMgr {
public:
    static OruDefaultScriptMgr& Instance();

    void LoadCompiledScript(const KvString&) override {}
    void SetNoScript() override {}
    void StartScripts() override {}
    void MissionAccomplished() override {}
    void BuildFireTeamPlan(AIFireTeam*, const KvArray<SetupFilePlanEntry>&, int32_t) override {}
    void BuildVehiclePlan(AIVehicle*, const KvArray<SetupFilePlanEntry>&, int32_t) override {}
    void RestartFireTeamPlan(AIFireTeam*, int32_t) override {}
    void RestartVehiclePlan(AIVehicle*, int32_t) override {}
};

// Never null: the default until the composition root wires the script manager.
extern IOruScriptMgr* gIOruScriptMgr;
