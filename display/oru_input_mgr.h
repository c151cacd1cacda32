#pragma once

#include <cstdint>
#include <memory>

#include "framework/interfaces/input_mgr_interface.h"
#include "framework/managers/input_mgr.h"

class IKvInput;
class KeyMapping;
class KvGameMessage;
class PlatWindow;

// The game's input manager: it decides which controls are live, the menus' set or the mission's,
// and binds them in the device layer from the player's key mapping; the framework part turns
// each event into the message of its action. It owns the default mapping, the built-in bindings,
// and the current one, which the player's key file replaces at start-up.
class OruInputMgr : public KvInputMgr, public IOruInputMgr {
public:
    static constexpr uint16_t kClassId = 35;

    OruInputMgr();
    ~OruInputMgr() override;

    // The menus' set, the framework part with the device layer, the mappings' name tables and
    // the player's key file; the framework part's code.
    int32_t Initialize(PlatWindow* window) override;
    using KvInputMgr::Initialize;
    int32_t GetPressedKey() const override { return KvInputMgr::GetPressedKey(); }
    KvManager* AsManager() override { return this; }
    void BeginKeyCapture() override { EnableKeyCapture(); }
    void EndKeyCapture() override { DisableKeyCapture(); }
    void SetCursorPosition(int32_t x, int32_t y) override { KvInputMgr::SetCursorPosition(x, y); }
    void SetDefaultKeyMapping() override;
    void SetUIBindings() override;
    void SetGameBindings() override;
    void ReleaseControls() override { PostReleaseControls(); }
    void PostReleaseControls() override;
    void SetCursorCentred(bool on) override { SetCentreOnRequest(on); }
    bool SaveKeyMapping(const KvString& fileName) override;
    bool LoadKeyMapping(const KvString& fileName) override;
    KeyMapping* GetKeyMapping() override { return mMapping.get(); }
    KeyMapping* GetDefaultKeyMapping() override { return mDefaultMapping.get(); }

    // While control is restricted the zoom and night-vision keys still work, as the actions
    // that need no soldier.
    void HandleInputEvent(int32_t action, int32_t value, int32_t key, uint32_t flags) override;

    const char* GetClassName() const override { return "Input"; }
    uint16_t GetClassId() const override { return kClassId; }
    int32_t RegisterHandlers() override;

    // The built-in bindings, in the order the default key file lists them.
    static void AddDefaultBindings(KeyMapping& mapping);
    // Where the player's key file is looked for at start-up: the player-files folder and the
    // file name of the options; empty when the options name none.
    static KvString GetKeyFilePath();

    PlatWindow* GetWindow() const { return mWindow; }

private:
    void HandleReleaseControls(KvGameMessage* message);
    void HandleStateChanged(KvGameMessage* message);
    void HandleFocus(KvGameMessage* message);
    void HandleActive(KvGameMessage* message);
    void HandleSuspend(KvGameMessage* message);
    void HandleCursorCentred(KvGameMessage* message);
    void HandleMissionReleaseControls(KvGameMessage* message);

    PlatWindow* mWindow = nullptr;
    std::unique_ptr<KeyMapping> mDefaultMapping;
    std::unique_ptr<KeyMapping> mMapping;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruInputMgr* gOruInputMgr;
