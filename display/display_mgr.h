#pragma once

#include <cstdint>
#include <memory>

#include "display/inventory_model_cache.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/manager.h"
#include "platform/window/window.h"

// The display manager: the game window and, later, the renderer behind it. For now it opens a
// window named after the game and reports no size; the display subsystem grows it here.
class OruDisplayMgr : public KvManager, public IOruDisplayMgr {
public:
    explicit OruDisplayMgr(int32_t creationArgument) : mCreationArgument(creationArgument) {}
    ~OruDisplayMgr() override;

    KvManager* AsManager() { return this; }
    // Opens the game window titled `title`.
    using KvManager::Initialize;
    int32_t Initialize(const char* title);
    PlatWindow* GetWindowHandle() const { return mWindow.get(); }
    int32_t GetWidth() const { return 0; }
    int32_t GetHeight() const { return 0; }
    int32_t GetDisplayWidth() const override { return GetWidth(); }
    // No camera view is drawn yet.
    float GetZoomFactor() const override { return 0.0f; }
    const char* GetClassName() const override { return "Display"; }
    OruInventoryModel* CreateInventoryModel(const KvString& fileName, uint8_t flag, uint8_t option) override;
    void ReleaseInventoryModel(OruInventoryModel* model) override { mInventoryModels.Release(model); }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }

private:
    int32_t mCreationArgument;
    std::unique_ptr<PlatWindow> mWindow;
    OruInventoryModelCache mInventoryModels;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruDisplayMgr* gOruDisplayMgr;
