#include "script/oru_script_mgr.h"

#include <vector>

#include "data/files/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "script/compiled_script_text.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"

OruScriptMgr* gOruScriptMgr = nullptr;

namespace {

// Parameter words of each event type's block record.
constexpr int8_t kParamCounts[OruScriptMgr::kEventTypeCount] = {
    0, 1, 1, 0, 3, 3, 3, 3, 1, 1, // 0 to 9
    1, 1, 1, 1, 1, 2, 3, 1, 1, 1, // 10 to 19
    0, 0, 0, 0, 0, 0, 1, 1, 1, 1, // 20 to 29
    1, 1, 1, 0, 1, 1, 1, 1, 0, 0, // 30 to 39
    1, 1,                         // 40, 41
};

} // namespace

OruScriptMgr::OruScriptMgr() = default;

OruScriptMgr::~OruScriptMgr() {
    OruScriptMgr::Reset();
}

int32_t OruScriptMgr::ParamCountOf(int32_t eventType) {
    return eventType >= 0 && eventType < kEventTypeCount ? kParamCounts[eventType] : 0;
}

namespace {

// The game object id of the door the current mission lists under `scriptId`, or -1.
int32_t ScriptDoorObjectId(int32_t scriptId) {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!mission || !mission->mSetup || !gOruSimulationMgr) {
        return -1;
    }
    for (const SetupFileDoorEntry& door : mission->mSetup->mDoors) {
        if (door.mScriptId == scriptId) {
            const OruSimController* controller = gOruSimulationMgr->FindController(door.mDoor);
            return controller ? controller->GetId() : -1;
        }
    }
    return -1;
}

} // namespace

std::vector<OruScriptMgr::ObjectBlock>* OruScriptMgr::ObjectBlocksOf(int32_t eventType) {
    switch (eventType) {
    case kScriptEvent_DoorOpened:
        return &mDoorOpenedBlocks;
    case kScriptEvent_DoorClosed:
        return &mDoorClosedBlocks;
    default:
        return nullptr;
    }
}

void OruScriptMgr::RegisterBlock(Block* block) {
    std::vector<ObjectBlock>* list = block ? ObjectBlocksOf(block->mEventType) : nullptr;
    if (!list) {
        return;
    }
    const int32_t objectId = ScriptDoorObjectId(block->mParams[0]);
    if (objectId >= 0) {
        list->push_back({objectId, block});
    }
}

void OruScriptMgr::UnregisterBlock(Block* block) {
    std::vector<ObjectBlock>* list = block ? ObjectBlocksOf(block->mEventType) : nullptr;
    if (!list) {
        return;
    }
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->mBlock == block) {
            list->erase(it);
            return;
        }
    }
}

void OruScriptMgr::QueueObjectBlocks(int32_t eventType, int32_t objectId) {
    // A run may unregister blocks of the list; the queue takes copies of the pointers first.
    std::vector<Block*> due;
    for (const ObjectBlock& entry : *ObjectBlocksOf(eventType)) {
        if (entry.mObjectId == objectId) {
            due.push_back(entry.mBlock);
        }
    }
    for (Block* block : due) {
        QueueBlock(block);
    }
}

void OruScriptMgr::ReportDoorOpened(int32_t objectId) {
    QueueObjectBlocks(kScriptEvent_DoorOpened, objectId);
}

void OruScriptMgr::ReportDoorClosed(int32_t objectId) {
    QueueObjectBlocks(kScriptEvent_DoorClosed, objectId);
}

void OruScriptMgr::Reset(uint8_t quick) {
    KvScriptMgr::Reset(quick);
    mStarted = false;
}

void OruScriptMgr::Reset() {
    mStarted = false;
    // The blocks go with the script; nothing may keep pointing at them.
    mDoorOpenedBlocks.clear();
    mDoorClosedBlocks.clear();
    KvScriptMgr::Reset();
}

bool OruScriptMgr::LoadCompiledScript(const char* text) {
    const std::vector<uint8_t> bytes = OruDecodeScriptText(text);
    KvBinaryReader in(bytes.data(), bytes.size(), "ScriptCompiled");
    return Load(in);
}

void OruScriptMgr::LoadCompiledScript(const KvString& compiled) {
    LoadCompiledScript(compiled.Chars() ? compiled.Chars() : "");
}

void OruScriptMgr::SetNoScript() {
    Reset();
}

void OruScriptMgr::StartMissionScript() {
    mStarted = true;
}
