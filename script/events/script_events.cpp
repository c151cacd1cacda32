// Filing of blocks under their events, the timers and the entry points of the game's occurrences.
#include <algorithm>
#include <cstring>

#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"

namespace {

// The game object id of the door the current mission lists under `scriptId`, or -1.
int32_t ScriptDoorObjectId(int32_t scriptId) {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    if (!mission || !mission->mSetup) {
        return -1;
    }
    for (const SetupFileDoorEntry& door : mission->mSetup->mDoors) {
        // The first entry with the id decides. If its door has no controller the answer is -1, and
        // later entries are not tried.
        if (door.mScriptId == scriptId) {
            const OruSimController* controller = gIOruSimulationMgr->FindController(door.mDoor);
            return controller ? controller->GetId() : -1;
        }
    }
    return -1;
}

// Takes the word's bits as a float instead of converting its value: 0x3FC00000 gives 1.5, where a
// cast would give 1069547520. The copy through memcpy avoids reading an integer through a float
// pointer.
float FloatOf(int32_t word) {
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Guards the index into mEventLists: for a type outside these ranges, negative ones included, the
// callers do not touch the array. The first-update, scripts-started and timer types are kept in
// containers of their own.
bool HasBlockList(int32_t type) {
    return (type >= 2 && type <= 16) || (type >= 20 && type <= 23) || (type >= 25 && type <= 32) ||
           type == 39 || type == 41;
}

int32_t ObjectListIndex(int32_t type) {
    switch (type) {
    case OruScriptMgr::kScriptEvent_DoorOpened:
        return 0;
    case OruScriptMgr::kScriptEvent_DoorClosed:
        return 1;
    case OruScriptMgr::kScriptEvent_DynamicDestroyed:
        return 2;
    case OruScriptMgr::kScriptEvent_ObjectUsed:
        return 3;
    default:
        return -1;
    }
}

} // namespace

// Null means that the type has no plain list, which RegisterBlock and UnregisterBlock use to go on
// to the object lists.
std::vector<Block*>* OruScriptMgr::BlockListOf(int32_t eventType) {
    return HasBlockList(eventType) ? &mEventLists[eventType] : nullptr;
}

std::vector<OruScriptMgr::ObjectBlock>* OruScriptMgr::ObjectBlocksOf(int32_t eventType) {
    const int32_t index = ObjectListIndex(eventType);
    return index >= 0 ? &mObjectBlocks[index] : nullptr;
}

// Returns a copy, so the caller may file or remove blocks while walking it. The pointers still
// refer to the manager's blocks and dangle once a block is deleted. A type with no place gives an
// empty vector.
std::vector<Block*> OruScriptMgr::GetFiledBlocks(int32_t eventType) const {
    if (eventType == kScriptEvent_FirstUpdate) {
        return mFirstUpdateBlocks;
    }
    if (eventType == kScriptEvent_ScriptsStarted) {
        return mStartBlocks;
    }
    std::vector<Block*> blocks;
    if (eventType == kScriptEvent_Timer) {
        for (const auto& [id, block] : mTimerBlocks) {
            blocks.push_back(block);
        }
    } else if (HasBlockList(eventType)) {
        blocks = mEventLists[eventType];
    } else if (const int32_t index = ObjectListIndex(eventType); index >= 0) {
        for (const ObjectBlock& entry : mObjectBlocks[index]) {
            blocks.push_back(entry.mBlock);
        }
    }
    return blocks;
}

int32_t OruScriptMgr::FindObjectByName(const KvString& name) const {
    const OruSimController* controller = gIOruSimulationMgr->FindController(name);
    return controller ? controller->GetId() : -1;
}

// Files the block where the event's firing code will look for it. A type with no place is passed
// over silently, and a block filed twice in a list has two entries there, as nothing looks for
// duplicates.
void OruScriptMgr::RegisterBlock(Block* block) {
    if (!block) {
        return;
    }
    const int32_t type = block->mEventType;
    if (type == kScriptEvent_FirstUpdate) {
        mFirstUpdateBlocks.push_back(block);
    } else if (type == kScriptEvent_ScriptsStarted) {
        mStartBlocks.push_back(block);
    } else if (type == kScriptEvent_Timer) {
        // With mStartTimers set, the block gets a fresh id and a running timer. Otherwise no timer
        // is added, and the block is filed under the id already in its second parameter.
        if (mStartTimers) {
            TimerRecord timer;
            // Ids of block timers count downwards and stay negative, which is how FireDueTimers
            // tells them from the timers with ids of zero and above.
            timer.mId = mNextTimerId--;
            const float delay = FloatOf(block->mParams[0]);
            // A shorter delay, or no number at all, waits the shortest period the script knows.
            timer.mDelay = delay >= 1.0f ? delay : 1.0f;
            // The due time is absolute script time: a delay of 2.5 set at 10.0 is due at 12.5.
            timer.mDue = mScriptTime + timer.mDelay;
            AddTimer(timer);
            // The id must be stored before the block is filed, since the next step takes its key
            // from here. UnregisterBlock later uses the same word to find both the timer and the
            // block.
            block->mParams[1] = timer.mId;
        }
        mTimerBlocks.emplace(block->mParams[1], block);
    } else if (std::vector<Block*>* list = BlockListOf(type)) {
        list->push_back(block);
    } else if (std::vector<ObjectBlock>* objects = ObjectBlocksOf(type)) {
        int32_t objectId = -1;
        // The object is looked up once, at filing, and only its id is kept. An object that appears
        // later under the same name or door id is not picked up unless the block is registered
        // again.
        if (type == kScriptEvent_DoorOpened || type == kScriptEvent_DoorClosed) {
            objectId = ScriptDoorObjectId(block->mParams[0]);
        } else {
            KvString name("");
            GetScriptString(block->mParams[0], name);
            const OruSimController* controller = gIOruSimulationMgr->FindController(name);
            const bool rightKind =
                controller && (type == kScriptEvent_DynamicDestroyed ? controller->IsDynamic()
                                                                     : controller->IsManipulatable());
            objectId = rightKind ? controller->GetId() : -1;
        }
        // With no matching object the block is left unfiled, so the event cannot queue it.
        // Unregistering such a block finds no entry and changes nothing.
        if (objectId >= 0) {
            objects->push_back({objectId, block});
        }
    }
}

// Undoes RegisterBlock by the same choice of container, so the block's event type and timer id
// must not change in between. It only removes the filing; the block itself is not deleted here.
void OruScriptMgr::UnregisterBlock(Block* block) {
    if (!block) {
        return;
    }
    const int32_t type = block->mEventType;
    if (type == kScriptEvent_FirstUpdate || type == kScriptEvent_ScriptsStarted) {
        // These blocks are deleted after their one run; the array must not keep them.
        std::vector<Block*>& array = type == kScriptEvent_FirstUpdate ? mFirstUpdateBlocks : mStartBlocks;
        const auto it = std::find(array.begin(), array.end(), block);
        if (it != array.end()) {
            array.erase(it);
        }
    } else if (type == kScriptEvent_Timer) {
        // Without this the timer would stay in mTimers and come due with no block to run.
        CancelTimers(block->mParams[1]);
        mTimerBlocks.erase(block->mParams[1]);
    } else if (std::vector<Block*>* list = BlockListOf(type)) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            // One call takes out one entry, so a block filed twice stays filed once. Leaving at
            // once also matters because erase makes the iterator invalid.
            if (*it == block) {
                list->erase(it);
                return;
            }
        }
    } else if (std::vector<ObjectBlock>* objects = ObjectBlocksOf(type)) {
        for (auto it = objects->begin(); it != objects->end(); ++it) {
            if (it->mBlock == block) {
                objects->erase(it);
                return;
            }
        }
    }
}

// Empties the filing and drops the timers without deleting a block. mNextTimerId is left as it is.
void OruScriptMgr::ClearRegistrations() {
    for (std::vector<Block*>& list : mEventLists) {
        list.clear();
    }
    for (std::vector<ObjectBlock>& list : mObjectBlocks) {
        list.clear();
    }
    mFirstUpdateBlocks.clear();
    mStartBlocks.clear();
    mTimerBlocks.clear();
    mTimers.clear();
}

// Keeps mTimers sorted by due time, which FireDueTimers relies on when it looks at the front
// alone. With timers due at 1, 3 and 3, a new one due at 2 goes in second and a new one due at 3
// goes last.
void OruScriptMgr::AddTimer(const TimerRecord& timer) {
    // A script may set thousands of timers in one pass: the place is found by halving, and a
    // timer due with others goes after them, so equal ones fire in the order they were set.
    const auto it = std::upper_bound(mTimers.begin(), mTimers.end(), timer.mDue,
                                     [](float due, const TimerRecord& other) { return due < other.mDue; });
    mTimers.insert(it, timer);
}

// Removes every timer with the id, not just the first. The others keep their order, so the list
// stays sorted.
void OruScriptMgr::CancelTimers(int32_t timerId) {
    std::erase_if(mTimers, [timerId](const TimerRecord& timer) { return timer.mId == timerId; });
}

void OruScriptMgr::FireTimerBlock(int32_t timerId) {
    const auto it = mTimerBlocks.find(timerId);
    if (it != mTimerBlocks.end()) {
        QueueBlock(it->second);
    }
}

// The matches are gathered first, so the walk over the event list is over before QueueBlock is
// called.
void OruScriptMgr::FireTimerExpired(int32_t timerId) {
    std::vector<Block*> due;
    for (Block* block : mEventLists[kScriptEvent_TimerExpired]) {
        if (block->mParams[0] == timerId) {
            due.push_back(block);
        }
    }
    QueueAll(due);
}

// Fires in order of due time and stops at the first timer still ahead. At script time 2.0, timers
// due at 1.5 and 2.0 fire and one due at 2.5 stays.
void OruScriptMgr::FireDueTimers() {
    while (!mTimers.empty() && mTimers.front().mDue <= mScriptTime) {
        // A copy is needed, since the erase below would leave a reference to the front dangling.
        // The timer is also gone from the list before its blocks are queued.
        const TimerRecord timer = mTimers.front();
        mTimers.erase(mTimers.begin());
        // A negative id belongs to one timer block, found by its key. Zero and above goes to the
        // timer-expired blocks that name the id in their first parameter.
        if (timer.mId < 0) {
            FireTimerBlock(timer.mId);
        } else {
            FireTimerExpired(timer.mId);
        }
    }
}

// Callers pass a vector of their own and not a member list, so a change to the filing during the
// loop cannot upset it.
void OruScriptMgr::QueueAll(const std::vector<Block*>& blocks) {
    for (Block* block : blocks) {
        QueueBlock(block);
    }
}

// The event type must be one of the four that ObjectListIndex maps, as the list pointer is used
// directly. Ids are compared with those stored at filing.
void OruScriptMgr::QueueObjectBlocks(int32_t eventType, int32_t objectId) {
    std::vector<Block*> due;
    for (const ObjectBlock& entry : *ObjectBlocksOf(eventType)) {
        if (entry.mObjectId == objectId) {
            due.push_back(entry.mBlock);
        }
    }
    QueueAll(due);
}

// Unlike the object lists, the binding is resolved at each occurrence, so a block follows a
// rebinding made after it was filed. A block whose first parameter has no binding is skipped.
void OruScriptMgr::QueueIfBoundTo(int32_t eventType, int32_t objectId) {
    std::vector<Block*> due;
    for (Block* block : mEventLists[eventType]) {
        int32_t bound = -1;
        if (BoundObject(block->mParams[0], bound) && bound == objectId) {
            due.push_back(block);
        }
    }
    QueueAll(due);
}

void OruScriptMgr::DoorOpened(int32_t objectId) {
    QueueObjectBlocks(kScriptEvent_DoorOpened, objectId);
}

void OruScriptMgr::DoorClosed(int32_t objectId) {
    QueueObjectBlocks(kScriptEvent_DoorClosed, objectId);
}

void OruScriptMgr::ObjectDestroyed(int32_t objectId) {
    QueueObjectBlocks(kScriptEvent_DynamicDestroyed, objectId);
}

void OruScriptMgr::ObjectUsed(int32_t objectId) {
    QueueObjectBlocks(kScriptEvent_ObjectUsed, objectId);
}

void OruScriptMgr::SignalEvent21() {
    QueueAll(std::vector<Block*>(mEventLists[kScriptEvent_Signal21]));
}

void OruScriptMgr::CaptiveFollowing(int32_t objectId) {
    QueueIfBoundTo(kScriptEvent_CaptiveFollowing, objectId);
}

void OruScriptMgr::CaptiveStopped(int32_t objectId) {
    QueueIfBoundTo(kScriptEvent_CaptiveStopped, objectId);
}

void OruScriptMgr::HostageArrived(int32_t objectId) {
    QueueIfBoundTo(kScriptEvent_HostageArrived, objectId);
}

// A sphere whose own radius is zero, give or take a millionth, takes the radius from the block's
// parameter, passed as float bits. A sphere with a real radius and a box keep their own size.
bool OruScriptMgr::ResolveBlockLocation(int32_t locationId, uint32_t radiusBits, ScriptLocation& out) const {
    if (!ResolveLocation(locationId, out)) {
        return false;
    }
    if (out.mKind == ScriptLocation::kSphere && out.mRadius <= 0.000001f && out.mRadius >= -0.000001f) {
        out.mRadius = FloatOf(static_cast<int32_t>(radiusBits));
    }
    return true;
}

void OruScriptMgr::ItemPlacedAt(const KvVector3& position) {
    std::vector<Block*> due;
    for (Block* block : mEventLists[kScriptEvent_ItemPlacedInLocation]) {
        ScriptLocation location;
        if (!ResolveBlockLocation(block->mParams[0], static_cast<uint32_t>(block->mParams[1]), location)) {
            continue;
        }
        bool inside = false;
        if (location.mKind == ScriptLocation::kBox) {
            inside = location.mBox.ContainsPointXY(position);
        } else {
            const KvVector3 d = position - location.mCentre;
            // Level -1 measures the full distance in three dimensions; any other level uses the
            // two-dimensional length.
            const float squared = location.mLevel == -1 ? d.LengthSquared() : Vector2LengthSquared(d);
            // Comparing squares saves the root. The edge counts as outside: at radius 2, a
            // distance of exactly 2 gives 4 < 4, which is false.
            inside = squared < location.mRadius * location.mRadius;
        }
        if (inside) {
            due.push_back(block);
        }
    }
    QueueAll(due);
}

// Tests the present state and remembers nothing, so a block is handed to QueueAll at every call
// while its object or unit is inside, not just on entry.
void OruScriptMgr::CheckLocationEvents() {
    // This order decides which blocks are queued first: by type as listed, then by filing order
    // within a type.
    static constexpr int32_t kOrder[] = {kScriptEvent_ObjectInLocation, kScriptEvent_TeamInLocation,
                                         kScriptEvent_PlatoonInLocation, kScriptEvent_CompanyInLocation,
                                         kScriptEvent_ObjectInLocationB};
    std::vector<Block*> due;
    for (const int32_t type : kOrder) {
        const bool byObject = type == kScriptEvent_ObjectInLocation || type == kScriptEvent_ObjectInLocationB;
        for (Block* block : mEventLists[type]) {
            int32_t objectId = -1;
            uint32_t unit = 0;
            // The first parameter is a binding to an object for the two object types and to a unit
            // address for the rest. An unresolved binding skips the block.
            if (byObject ? !BoundObject(block->mParams[0], objectId) : !BoundUnit(block->mParams[0], unit)) {
                continue;
            }
            ScriptLocation location;
            // The place and radius are the second and third parameters here, as the first names
            // who is looked for; ItemPlacedAt reads them one place earlier.
            if (!ResolveBlockLocation(block->mParams[1], static_cast<uint32_t>(block->mParams[2]),
                                      location)) {
                continue;
            }
            bool inside = false;
            if (byObject) {
                inside = IsObjectInLocation(objectId, location);
            } else if (type == kScriptEvent_TeamInLocation) {
                // One member inside is enough for a team, and the same holds for platoons and
                // companies.
                inside = CountTeamInLocation(unit, location) != 0;
            } else if (type == kScriptEvent_PlatoonInLocation) {
                inside = CountPlatoonInLocation(unit, location) != 0;
            } else {
                inside = CountCompanyInLocation(unit, location) != 0;
            }
            if (inside) {
                due.push_back(block);
            }
        }
    }
    QueueAll(due);
}
