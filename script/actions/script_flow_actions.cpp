// The script's memory and control flow: variables, handles, timers, the block's own fate, calls
// of blocks and loops over units; and the actions that only take their operands.
#include <vector>

#include "script/oru_script_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"

namespace {

// Copies what the source is bound to at this moment; binding the source anew later does not touch
// the target. An unbound source leaves the target's old binding in place. Adding a key to a map
// keeps its iterators valid, so the entry found can still be read when the target is new.
template <typename V> void CopyHandle(std::map<int32_t, V>& table, int32_t target, int32_t source) {
    const auto it = table.find(source);
    if (it != table.end()) {
        table[target] = it->second;
    }
}

} // namespace

// Queues the current loop block and adds the soldier's id as its event data. The two go in
// together, one word for one queued block, and ForEachSoldier must have set mIterationBlock
// before.
void OruScriptMgr::QueueBlockForObject(int32_t objectId) {
    QueueBlock(mIterationBlock);
    mEventData.push_back(static_cast<uint32_t>(objectId));
}

// Several blocks may carry the same id, and each one that waits for a call is queued. With no
// match the list is empty.
void OruScriptMgr::QueueCalledBlocks(int32_t blockId) {
    std::vector<Block*> called;
    for (Block* block : mBlocks) {
        if (block->mEventType == kScriptEvent_Called && block->mBlockId == blockId) {
            called.push_back(block);
        }
    }
    QueueAll(called);
}

void OruScriptMgr::ForEachSoldier(int32_t action) {
    // Both operands are popped before the unit is checked, so an unbound unit leaves nothing on
    // the stack.
    const int32_t blockId = PopInt();
    const int32_t unitId = PopInt();
    uint32_t unit = 0;
    if (!BoundUnit(unitId, unit)) {
        return;
    }
    std::vector<Block*> loops;
    for (Block* block : mBlocks) {
        if (block->mEventType == kScriptEvent_EachSoldier && block->mBlockId == blockId) {
            loops.push_back(block);
        }
    }
    const auto visit = [this](int32_t objectId) { QueueBlockForObject(objectId); };
    for (Block* block : loops) {
        // The visitor takes just an object id and learns the block from this member, so it must be
        // set before the walk begins. The soldiers are queued for one block in full, then for the
        // next.
        mIterationBlock = block;
        if (action == 109) {
            ForEachCompanyMember(unit, visit);
        } else if (action == 110) {
            ForEachPlatoonMember(unit, visit);
        } else {
            ForEachTeamMember(unit, visit);
        }
    }
}

void OruScriptMgr::ForEachUnit(int32_t action) {
    const int32_t blockId = PopInt();
    uint32_t unit = 0;
    // Looping over companies has no unit operand. The test of the action must come first, so that
    // 112 skips the pop and does not take a word that belongs to something else.
    if (action != 112 && !BoundUnit(PopInt(), unit)) {
        return;
    }
    const int32_t type = action == 112   ? kScriptEvent_EachCompany
                         : action == 113 ? kScriptEvent_EachPlatoon
                                         : kScriptEvent_EachTeam;
    // The units first: the record counts are checked against the address bytes once.
    std::vector<uint32_t> addresses;
    // The company is in the top byte of an address and the platoon in the next. For the address of
    // company 1, platoon 0, c is 1 and p is 0.
    const uint32_t c = unit >> 24;
    const uint32_t p = (unit >> 16) & 0xFFu;
    if (action == 112) {
        const int32_t companies = gOruRulesMgr ? gOruRulesMgr->GetCompanyCount() : 0;
        for (int32_t i = 0; i < companies; ++i) {
            // 0xFF in the lower places stands for the whole, so the block receives a company's
            // address that it can pass on to the other unit actions.
            addresses.push_back(MakeUnitAddress(static_cast<uint32_t>(i), 0xFFu, 0xFFu));
        }
    } else if (action == 113) {
        const MPCompanyRecord* company = CompanyOf(unit);
        // The record is tested in the loop's condition, so an address without a company gives no
        // addresses and nothing is queued.
        for (int32_t i = 0; company && i < company->GetPlatoonCount(); ++i) {
            addresses.push_back(MakeUnitAddress(c, static_cast<uint32_t>(i), 0xFFu));
        }
    } else {
        const MPPlatoonRecord* platoon = PlatoonOf(unit);
        for (int32_t i = 0; platoon && i < platoon->GetTeamCount(); ++i) {
            addresses.push_back(MakeUnitAddress(c, p, static_cast<uint32_t>(i)));
        }
    }
    std::vector<Block*> loops;
    for (Block* block : mBlocks) {
        if (block->mEventType == type && block->mBlockId == blockId) {
            loops.push_back(block);
        }
    }
    for (Block* block : loops) {
        for (const uint32_t address : addresses) {
            // One queued run and one data word for each pair, block by block: two blocks and three
            // units make six runs.
            QueueBlock(block);
            mEventData.push_back(address);
        }
    }
}

// Runs one flow action. Only 11, 12 and 108 can return false; the others return true, as does a
// number that is not handled here.
bool OruScriptMgr::RunFlowAction(int32_t action, bool& handled) {
    handled = true;
    switch (action) {
    case 0: { // start a timer
        const float seconds = PopFloat();
        TimerRecord timer;
        timer.mId = PopInt();
        // A delay under one second becomes one second: 0.25 gives 1 and 2.5 stays 2.5. Written
        // this way round, the test also turns a value that is not a number into 1.
        timer.mDelay = seconds >= 1.0f ? seconds : 1.0f;
        timer.mDue = mScriptTime + timer.mDelay;
        AddTimer(timer);
        return true;
    }
    case 1:
        CancelTimers(PopInt());
        return true;
    case 2: {
        // The value lies above the variable's id on the stack, so it is taken first, in its own
        // statement.
        const bool value = PopBool();
        mBoolVariables[PopInt()] = value;
        return true;
    }
    case 3: {
        const int32_t value = PopInt();
        mIntVariables[PopInt()] = value;
        return true;
    }
    case 4:
    case 5: {
        const int32_t variable = PopInt();
        const auto it = mIntVariables.find(variable);
        const int32_t step = action == 4 ? 1 : -1;
        // A variable that was not set before counts as 0: action 4 creates it with 1 and action 5
        // with -1.
        if (it == mIntVariables.end()) {
            mIntVariables.emplace(variable, step);
        } else {
            // Wraps like the script's own 32-bit words.
            it->second =
                static_cast<int32_t>(static_cast<uint32_t>(it->second) + static_cast<uint32_t>(step));
        }
        return true;
    }
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: {
        const int32_t source = PopInt();
        const int32_t target = PopInt();
        // The source is popped first. Actions 6 to 8 copy within the unit bindings, 9 and 10
        // within the object bindings.
        if (action <= 8) {
            CopyHandle(mUnitAddresses, target, source);
        } else {
            CopyHandle(mObjectIds, target, source);
        }
        return true;
    }
    case 11:
        // The two conditions are opposites: a true operand makes 11 return false and 12 return
        // true.
        return !PopBool();
    case 12:
        return PopBool();
    case 13:
        SetKeepBlock(true);
        return true;
    case 14:
        SetKeepBlock(false);
        return true;
    case 15:
        ActivateBlocks(PopInt());
        return true;
    case 16:
        DeactivateBlocks(PopInt());
        return true;
    case 107:
        QueueCalledBlocks(PopInt());
        return true;
    case 108: {
        const int32_t blockId = PopInt();
        // Both operands are gone by now. A true condition queues the called blocks and returns
        // false; a false one queues nothing and returns true.
        if (!PopBool()) {
            return true;
        }
        QueueCalledBlocks(blockId);
        return false;
    }
    case 109:
    case 110:
    case 111:
        ForEachSoldier(action);
        return true;
    case 112:
    case 113:
    case 114:
        ForEachUnit(action);
        return true;
    case 119: {
        const int32_t zone = PopInt();
        const int32_t location = PopInt();
        if (zone != -1) {
            const auto alias = mLocationAliases.find(zone);
            // An alias is followed one step before it is stored. If zone 5 already stands for 8,
            // the location gets 8 itself, and a later change to 5 does not move it. A zone of -1
            // leaves the location as it was.
            const int32_t value = alias != mLocationAliases.end() ? alias->second : zone;
            mLocationAliases[location] = value;
        }
        return true;
    }
    case 23:
    case 25:
    case 28:
    case 41:
    case 48:
    case 49:
    case 59:
    case 131:
    case 132:
    case 133:
    case 134:
        // Actions of no effect: their words go, nothing else.
        for (int32_t n = OperandCountOf(action); n > 0; --n) {
            // The words must still go, or the next action in the block would take them for its own
            // operands.
            PopOperand();
        }
        return true;
    default:
        handled = false;
        return true;
    }
}
