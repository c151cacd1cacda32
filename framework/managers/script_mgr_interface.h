#pragma once

#include <cstdint>

class KvBinaryReader;
class KvManager;

// The framework's side of the script manager: what the block records and the game reach it
// through.
class IKvScriptMgr {
public:
    virtual int32_t Initialize() = 0;
    virtual KvManager* AsManager() = 0;
    // Empties the loaded script.
    virtual void Reset() = 0;
    virtual int32_t SetValue(int32_t value) = 0;
    // Replaces the script with the one the stream holds; false when it was damaged.
    virtual bool Load(KvBinaryReader& in) = 0;
    // How many parameter words a block of this event type carries in its record.
    virtual int32_t GetParamCount(int32_t eventType) = 0;

protected:
    ~IKvScriptMgr() = default;
};

// The one script manager of the process, or null before it exists; filled by its construction
// and by the composition root's wiring.
extern IKvScriptMgr* gIKvScriptMgr;
