#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/manager.h"

// The script manager: runs each mission's compiled script.
// For now it keeps the compiled text it is given and whether the mission's script was started,
// and has no script to run at the end of time; the script machine joins it here.
class OruScriptMgr : public KvManager, public OruDefaultScriptMgr {
public:
    OruScriptMgr();
    ~OruScriptMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Scripting"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }
    // A new mission may start its script again.
    void Reset(uint8_t quick) override;

    void LoadCompiledScript(const KvString& compiled) override;
    void SetNoScript() override;
    // Only the first call of a mission starts it.
    void StartMissionScript() override;

    bool HasScript() const { return mHasScript; }
    const KvString& GetCompiledScript() const { return mCompiled; }
    bool IsMissionScriptStarted() const { return mStarted; }

private:
    KvString mCompiled{""};
    bool mHasScript = false;
    bool mStarted = false;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruScriptMgr* gOruScriptMgr;
