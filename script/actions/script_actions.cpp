// The script's actions: the dispatch, and the hand-over of each run's event data.
#include <cstring>

#include "script/oru_script_mgr.h"

namespace {

// Operand words of every action, by number.
constexpr int8_t kOperandCounts[OruScriptMgr::kActionCount] = {
    2, 1, 2, 2, 1, 1, 2, 2, 2, 2, // 0 to 9
    2, 1, 1, 0, 0, 1, 1, 1, 2, 2, // 10 to 19
    1, 1, 1, 3, 3, 1, 2, 2, 1, 1, // 20 to 29
    1, 2, 3, 3, 3, 1, 1, 1, 1, 2, // 30 to 39
    1, 2, 2, 1, 1, 2, 1, 1, 1, 1, // 40 to 49
    1, 1, 1, 1, 1, 1, 1, 1, 2, 0, // 50 to 59
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 60 to 69
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, // 70 to 79
    1, 0, 0, 1, 1, 1, 1, 1, 1, 1, // 80 to 89
    1, 5, 0, 0, 0, 2, 4, 3, 1, 2, // 90 to 99
    2, 1, 1, 5, 2, 2, 1, 1, 2, 2, // 100 to 109
    2, 2, 1, 2, 2, 1, 1, 1, 1, 2, // 110 to 119
    2, 2, 2, 2, 2, 2, 2, 1, 1, 1, // 120 to 129
    1, 1, 2, 1, 2, 2, 3, 1, 2, 2, // 130 to 139
    1, 1, 1, 1,                   // 140 to 143
};

} // namespace

int32_t OruScriptMgr::OperandCountOf(int32_t action) {
    return static_cast<uint32_t>(action) < static_cast<uint32_t>(kActionCount) ? kOperandCounts[action] : 0;
}

float OruScriptMgr::PopFloat() {
    const uint32_t word = PopOperand();
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

bool OruScriptMgr::ExecuteAction(int32_t action) {
    if (static_cast<uint32_t>(action) >= static_cast<uint32_t>(kActionCount)) {
        return true;
    }
    bool handled = false;
    for (const auto family :
         {&OruScriptMgr::RunFlowAction, &OruScriptMgr::RunTextAction, &OruScriptMgr::RunSettingAction,
          &OruScriptMgr::RunOrderAction, &OruScriptMgr::RunActorAction, &OruScriptMgr::RunSpawnAction}) {
        const bool goOn = (this->*family)(action, handled);
        if (handled) {
            return goOn;
        }
    }
    // The families still to come take their operands, so the words after them stay in step.
    for (int32_t n = kOperandCounts[action]; n > 0; --n) {
        PopOperand();
    }
    return true;
}

void OruScriptMgr::BeginBlock(Block* block) {
    if (!block) {
        return;
    }
    switch (block->mEventType) {
    case kScriptEvent_EachSoldier:
        if (!mEventData.empty()) {
            mObjectIds[block->mParams[0]] = static_cast<int32_t>(mEventData.front());
            mEventData.pop_front();
        }
        break;
    case kScriptEvent_EachTeam:
    case kScriptEvent_EachPlatoon:
    case kScriptEvent_EachCompany:
        if (!mEventData.empty()) {
            mUnitAddresses[block->mParams[0]] = mEventData.front();
            mEventData.pop_front();
        }
        break;
    case kScriptEvent_Casualty:
        mObjectIds[block->mParams[0]] = block->mParams[1];
        break;
    default:
        break;
    }
}

void OruScriptMgr::EndBlock(Block* block) {
    ClearTempEntries();
    if (!block) {
        return;
    }
    switch (block->mEventType) {
    case kScriptEvent_FirstUpdate:
    case kScriptEvent_MissionAccomplished:
    case kScriptEvent_ScriptsStarted:
    case kScriptEvent_MissionFailed:
        DeleteBlock(block);
        break;
    case kScriptEvent_Timer:
        if (!mKeepBlock) {
            DeleteBlock(block);
        } else if (mTimerBlocks.count(block->mParams[1]) != 0) {
            TimerRecord timer;
            timer.mId = block->mParams[1];
            float delay = 0.0f;
            std::memcpy(&delay, &block->mParams[0], sizeof delay);
            // A shorter delay, or no number at all, waits the shortest period the script knows.
            timer.mDelay = delay >= 1.0f ? delay : 1.0f;
            timer.mDue = mScriptTime + timer.mDelay;
            AddTimer(timer);
        }
        break;
    default:
        KvScriptMgr::EndBlock(block);
        break;
    }
}
