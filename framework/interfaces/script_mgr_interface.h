#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

class AIFireTeam;
class AIVehicle;

// What lower layers ask of the script manager.
class IOruScriptMgr {
public:
    // Runs once when the game time limit has expired.
    virtual void EndOfTime() = 0;
    // The mission's compiled script, as its file holds it.
    virtual void LoadCompiledScript(const KvString& compiled) = 0;
    // The mission has no compiled script.
    virtual void SetNoScript() = 0;
    // Starts the mission's script; it runs once per mission.
    virtual void StartMissionScript() = 0;
    // Gives the plan of that id of the mission's units to the unit.
    virtual void AssignFireTeamPlan(AIFireTeam* team, int32_t planId) = 0;
    virtual void AssignVehiclePlan(AIVehicle* vehicle, int32_t planId) = 0;
    // An object was destroyed: the script's watches of its id count it.
    virtual void ReportObjectDestroyed(int32_t objectId) { (void)objectId; }
    // A door came to rest open or closed.
    virtual void ReportDoorOpened(int32_t objectId) { (void)objectId; }
    virtual void ReportDoorClosed(int32_t objectId) { (void)objectId; }
    // A rescuer took the hostage or captive over, or lost it; a hostage reached extraction.
    virtual void CaptiveFollowing(int32_t objectId) { (void)objectId; }
    virtual void CaptiveStopped(int32_t objectId) { (void)objectId; }
    virtual void HostageArrived(int32_t objectId) { (void)objectId; }

protected:
    ~IOruScriptMgr() = default;
};

// Until a script manager is wired: no script to run.
class OruDefaultScriptMgr : public IOruScriptMgr {
public:
    static OruDefaultScriptMgr& Instance();

    void EndOfTime() override {}
    void LoadCompiledScript(const KvString&) override {}
    void SetNoScript() override {}
    void StartMissionScript() override {}
    void AssignFireTeamPlan(AIFireTeam*, int32_t) override {}
    void AssignVehiclePlan(AIVehicle*, int32_t) override {}
};

// Never null: the default until the composition root wires the script manager.
extern IOruScriptMgr* gIOruScriptMgr;
