#pragma once

#include <cstdint>

#include "foundation/containers/map.h"

class KvSimLevel;

// Every level of the scene by its id, for code that keeps a level's 16-bit id instead of the
// level. A level enters when it takes an id and leaves when it goes; the scene build empties it
// when the ids start again at 0.
class KvSimLevelRegistry {
public:
    // Under the level's id; a level that held the id before is no longer found by it.
    void Enter(KvSimLevel* level);
    // Only when the level is the one held under its id.
    void Leave(const KvSimLevel* level);
    KvSimLevel* Find(uint16_t id) const;
    int32_t GetCount() const { return mLevels.GetCount(); }
    void Clear() { mLevels.Clear(); }

private:
    KvMap<uint16_t, KvSimLevel*> mLevels;
};

KvSimLevelRegistry& KvGetSimLevelRegistry();
// Empties the registry and gives the next new level id 0.
void KvResetSimLevelIds();
