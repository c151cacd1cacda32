#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

class KeyMapping;
class KvManager;
class PlatWindow;

// What the menus and the rest of the game ask of the input manager: which binding set is live,
// the capture of the next pressed key for the key-configuration screen, and the player's key
// mappings.
class IOruInputMgr {
public:
    // 0 on success, else the manager initialisation's code.
    virtual int32_t Initialize(PlatWindow* window) = 0;
    // The first key index held at the last poll; 0 for none.
    virtual int32_t GetPressedKey() const = 0;
    virtual KvManager* AsManager() = 0;
    // While capturing, each newly pressed key is posted as message 194 with its key index.
    virtual void BeginKeyCapture() = 0;
    virtual void EndKeyCapture() = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y) = 0;
    // The built-in bindings, as the default mapping and the current one.
    virtual void SetDefaultKeyMapping() = 0;
    // The menus' binding set, and the mission's.
    virtual void SetUIBindings() = 0;
    virtual void SetGameBindings() = 0;
    // Lets go of every control the controlled soldier holds (message 19).
    virtual void ReleaseControls() = 0;
    virtual void PostReleaseControls() = 0;
    virtual void SetCursorCentred(bool on) = 0;
    // The current mapping's file; false when it could not be written or read (the reason is
    // logged). Loading a file that does not exist, or does not read, changes nothing.
    virtual bool SaveKeyMapping(const KvString& fileName) = 0;
    virtual bool LoadKeyMapping(const KvString& fileName) = 0;
    virtual KeyMapping* GetKeyMapping() = 0;
    virtual KeyMapping* GetDefaultKeyMapping() = 0;

protected:
    ~IOruInputMgr() = default;
};

// Until an input manager is wired: nothing is bound and there is no mapping.
class OruDefaultInputMgr : public IOruInputMgr {
public:
    static OruDefaultInputMgr& Instance();

    int32_t Initialize(PlatWindow*) override { return 0; }
    int32_t GetPressedKey() const override { return 0; }
    KvManager* AsManager() override { return nullptr; }
    void BeginKeyCapture() override {}
    void EndKeyCapture() override {}
    void SetCursorPosition(int32_t, int32_t) override {}
    void SetDefaultKeyMapping() override {}
    void SetUIBindings() override {}
    void SetGameBindings() override {}
    void ReleaseControls() override {}
    void PostReleaseControls() override {}
    void SetCursorCentred(bool) override {}
    bool SaveKeyMapping(const KvString&) override { return false; }
    bool LoadKeyMapping(const KvString&) override { return false; }
    KeyMapping* GetKeyMapping() override { return nullptr; }
    KeyMapping* GetDefaultKeyMapping() override { return nullptr; }
};

// Never null: the default until the composition root wires the input manager.
extern IOruInputMgr* gIOruInputMgr;
