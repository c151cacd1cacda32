#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/script_mgr.h"

// The engine's script manager: runs each mission's compiled script on the framework's script
// machine. For now it loads the script and knows each event's parameter words; the events,
// actions and value functions join it here.
class OruScriptMgr : public IOruScriptMgr, public KvScriptMgr {
public:
    // Event types run from 0 to 41; any other has no parameter words and never runs.
    static constexpr int32_t kEventTypeCount = 42;

    OruScriptMgr();
    ~OruScriptMgr() override;

    // A new mission may start its script again.
    void Reset(uint8_t quick) override;
    void Reset() override;
    int32_t GetParamCount(int32_t eventType) override { return ParamCountOf(eventType); }
    static int32_t ParamCountOf(int32_t eventType);

    // Decodes the mission file's letters and loads them; false when the script was damaged
    // (logged), which leaves what was read whole before the damage and activates nothing.
    bool LoadCompiledScript(const char* text);
    void LoadCompiledScript(const KvString& compiled) override;
    void SetNoScript() override;
    // Only the first call of a mission starts it.
    void StartMissionScript() override;
    void EndOfTime() override {}
    void AssignFireTeamPlan(AIFireTeam*, int32_t) override {}
    void AssignVehiclePlan(AIVehicle*, int32_t) override {}
    // A door came to rest: the blocks that watch it run.
    void ReportDoorOpened(int32_t objectId) override;
    void ReportDoorClosed(int32_t objectId) override;
    // A door's event is filed under the door the mission's door list names by its script id; a
    // block for a door the mission or the map does not have is not filed.
    void RegisterBlock(Block* block) override;
    void UnregisterBlock(Block* block) override;

    bool IsMissionScriptStarted() const { return mStarted; }

    static constexpr int32_t kScriptEvent_DoorOpened = 17;
    static constexpr int32_t kScriptEvent_DoorClosed = 18;

private:
    struct ObjectBlock {
        int32_t mObjectId = 0;
        Block* mBlock = nullptr;
    };
    std::vector<ObjectBlock>* ObjectBlocksOf(int32_t eventType);
    void QueueObjectBlocks(int32_t eventType, int32_t objectId);

    bool mStarted = false;
    std::vector<ObjectBlock> mDoorOpenedBlocks;
    std::vector<ObjectBlock> mDoorClosedBlocks;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruScriptMgr* gOruScriptMgr;
