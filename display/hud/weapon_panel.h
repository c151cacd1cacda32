#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "render/images/color.h"
#include "render/objects/color_mesh.h"

class Inventory;
class KvGameMessage;

// The bottom-right panel of the four inventory slots: item icons in frames with the selected one
// highlighted, a plate, a block coloured by the selected item's ammunition, the fire-mode label,
// and the item's name, magazines and rounds. Green while night vision is on; message 475 hides
// and shows it. Built by the first selection; rewritten only when what it shows changes.
class OruHudWeaponPanel {
public:
    static constexpr int32_t kSlotCount = 4;
    static constexpr uint32_t kMainQuads = 6;
    // The palette colour the item name and the rounds are drawn in.
    static constexpr uint32_t kTextColorReference = 3;

    // Where the panel finds the inventory it shows; by default the viewed soldier's.
    using InventorySource = std::function<Inventory*()>;

    OruHudWeaponPanel();
    explicit OruHudWeaponPanel(InventorySource source);
    ~OruHudWeaponPanel();
    OruHudWeaponPanel(const OruHudWeaponPanel&) = delete;
    OruHudWeaponPanel& operator=(const OruHudWeaponPanel&) = delete;

    void Initialize();
    void ApplyLayout();
    void ApplyColors();
    void SetSelection(int8_t slot, int32_t fireMode);
    void LoadItemIcons();
    void Draw();
    void RegisterHandlers();
    void UnregisterHandlers();
    void HandleMessage(KvGameMessage* message);

    bool IsInitialized() const { return mInitialized != 0; }
    bool IsVisible() const { return mVisible != 0; }
    int32_t GetFireMode() const { return mFireMode; }
    // How many times the icons were loaded: a selection that changes nothing loads none.
    uint32_t GetIconLoadCount() const { return mIconLoads; }
    const KvColorMesh& GetMainMesh() const { return mMainMesh; }
    const KvColorMesh& GetLabelMesh() const { return mLabelMesh; }
    const KvColorMesh& GetIconMesh(int32_t slot) const { return mIconMeshes[static_cast<size_t>(slot)]; }

private:
    void DrawTexts(Inventory& inventory);

    InventorySource mSource;
    uint8_t mInitialized = 0;
    uint8_t mVisible = 0;
    KvColorMesh mMainMesh;
    std::array<KvColorMesh, kSlotCount> mIconMeshes;
    KvColorMesh mLabelMesh;
    int32_t mSelectedSlot = -1;
    int32_t mRounds = -1;
    int32_t mMagazines = -1;
    int32_t mFireMode = -1;
    uint8_t mMagazinesHidden = 1;
    uint8_t mNightVisionShown = 0;
    int32_t mAmmoLevel = -1;
    KvColor mPanelColor;
    int32_t mFollowedObjectId = -1;
    uint8_t mRefreshNeeded = 1;
    uint8_t mHandlersRegistered = 0;
    uint32_t mIconLoads = 0;
};
