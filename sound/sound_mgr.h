#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The sound manager: positional sound, voices and music. For now it plays nothing and only
// remembers whether sound was turned off; the sound subsystem grows it here.
class OruSoundMgr : public KvManager {
public:
    static constexpr uint16_t kClassId = 36;

    // Makes the one instance when there is none and fills gOruSoundMgr.
    static void Create();
    ~OruSoundMgr() override;

    KvManager* AsManager() { return this; }
    // With true, sound stays off for the rest of the run (a dedicated server).
    void SetSoundDisabled(bool disabled) { mSoundDisabled = mSoundDisabled || disabled; }
    bool IsSoundDisabled() const { return mSoundDisabled; }
    const char* GetClassName() const override { return "Sound"; }
    uint16_t GetClassId() const override { return kClassId; }

private:
    bool mSoundDisabled = false;
};

extern OruSoundMgr* gOruSoundMgr;
