#pragma once

#include <cstdint>

#include "framework/managers/audio_mgr.h"

// The sound manager: positional sound, voices and music. For now it plays nothing and only
// remembers whether sound was turned off; the sound subsystem grows it here.
class OruSoundMgr : public KvAudioMgr {
public:
    static constexpr uint16_t kClassId = 36;

    OruSoundMgr();
    ~OruSoundMgr() override;

    // With true, sound stays off for the rest of the run (a dedicated server).
    void SetSoundDisabled(bool disabled) { mSoundDisabled = mSoundDisabled || disabled; }
    bool IsSoundDisabled() const { return mSoundDisabled; }
    const char* GetClassName() const override { return "Sound"; }
    uint16_t GetClassId() const override { return kClassId; }

private:
    bool mSoundDisabled = false;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSoundMgr* gOruSoundMgr;
