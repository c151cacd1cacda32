#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/motion/motion_table.h"
#include "framework/managers/ui_data_mgr.h"

struct KvQuaternion;
struct KvVector3;
class KvWorldRoom;
class UIHuman;
class UIModelEntry;
class UISceneView;

// The UI data manager: the 3D material the menus keep between screens. The motions every
// character shares, the menu scene view, the models the menus show (loaded once, shared by
// count) and the menu soldiers, found by name.
class OruUIDataMgr : public KvUIDataMgr {
public:
    OruUIDataMgr();
    ~OruUIDataMgr() override;

    const char* GetClassName() const override { return "Sim Data Manager"; }
    uint16_t GetClassId() const override { return 52; }

    // The manager's own start, then a new scene view on the display's scene camera. Marked
    // initialised whatever the start answered; its code.
    int32_t Initialize() override { return Startup(); }
    int32_t Startup();
    // Leaving game mode 3 shuts every menu soldier down; they stay listed.
    void OnGameStateChanged(KvGameMessage* message) override;

    // The motions of the whole program: each is loaded once and every character plays it.
    MotionTable& GetMotionTable() { return mMotionTable; }
    // Null before Startup.
    UISceneView* GetSceneView() const { return mSceneView.get(); }

    // The model file's entry, one more reference on it; null when the file is not found or does
    // not load, and then nothing is cached.
    UIModelEntry* AcquireModel(const KvString& name);
    // One reference less; the last one deletes the entry. A pointer not cached is ignored.
    void ReleaseModel(UIModelEntry* entry);
    int32_t GetModelCount() const { return static_cast<int32_t>(mModelCache.size()); }

    // The scene of a shell map a screen shows behind it, one more reference on it; loaded on
    // first use, so screens that name one map share it; null when the file is missing or does not
    // load, and then nothing is kept and the next show tries again.
    UIModelEntry* LoadShellScene(const KvString& mapFile);
    // One reference less; the last one destroys the scene. A pointer not held is ignored.
    void ReleaseShellScene(UIModelEntry* scene);
    int32_t GetShellSceneCount() const { return static_cast<int32_t>(mShellScenes.size()); }
    // The room of that name, in any case, or null.
    static KvWorldRoom* FindShellRoom(const UIModelEntry& scene, const KvString& name);
    // The point of that name, in any case, room by room: the room's own points, then the helpers of
    // what stands in it; false when none has that name.
    static bool FindShellPoint(const UIModelEntry& scene, const KvString& name, KvVector3& position,
                               KvQuaternion& rotation);

    // The caller stays below GetHumanCount.
    UIHuman* GetHuman(int32_t index) const { return mHumans[static_cast<size_t>(index)].get(); }
    int32_t GetHumanCount() const { return static_cast<int32_t>(mHumans.size()); }
    // The first soldier listed under that name (bytes, case counts), or null.
    UIHuman* FindHuman(const KvString& name) const;
    UIHuman* CreateHuman(const KvString& name);
    // A soldier not listed is ignored.
    void DestroyHuman(UIHuman* human);

private:
    void ReleaseEntry(std::vector<std::unique_ptr<UIModelEntry>>& held, UIModelEntry* entry);

    MotionTable mMotionTable;
    std::unique_ptr<UISceneView> mSceneView;
    std::vector<std::unique_ptr<UIModelEntry>> mModelCache;
    std::vector<std::unique_ptr<UIModelEntry>> mShellScenes;
    std::vector<std::unique_ptr<UIHuman>> mHumans;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruUIDataMgr* gOruUIDataMgr;
