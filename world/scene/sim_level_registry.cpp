/*
 * Maps 16-bit level ids to levels in one process-wide table, which does not own the levels.
 */
#include "world/scene/sim_level_registry.h"

#include "world/rooms/sim_level.h"

void KvSimLevelRegistry::Enter(KvSimLevel* level) {
    if (!level) {
        return;
    }
    mLevels.Remove(level->mId);
    mLevels.Insert(level->mId, level);
}

void KvSimLevelRegistry::Leave(const KvSimLevel* level) {
    // A level whose id was taken over must not remove its successor's entry.
    if (level && Find(level->mId) == level) {
        mLevels.Remove(level->mId);
    }
}

KvSimLevel* KvSimLevelRegistry::Find(uint16_t id) const {
    KvSimLevel* level = nullptr;
    mLevels.Lookup(id, level);
    return level;
}

KvSimLevelRegistry& KvGetSimLevelRegistry() {
    // Never destroyed: the levels of a scene torn down late at exit still leave it.
    static KvSimLevelRegistry& registry = *new KvSimLevelRegistry();
    return registry;
}

void KvResetSimLevelIds() {
    // Otherwise ids restarting at 0 could still find earlier levels.
    KvGetSimLevelRegistry().Clear();
    gKvSimLevelIdCounter = 0;
}
