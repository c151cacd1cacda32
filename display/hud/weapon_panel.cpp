/*
 * Draws the bottom-right panel for the viewed soldier's four inventory slots, with rounds,
 * magazines, fire mode and item icons. The first SetSelection builds the meshes; later calls
 * compare slot, ammunition and fire mode with the stored values and rewrite the quads only when
 * one differs or mRefreshNeeded is set. Messages about the followed soldier, like layout and
 * colour changes, raise that flag for the next SetSelection to act on. Draw handles a night vision
 * change by itself, then draws the meshes and after them the texts. The inventory is asked for
 * afresh on each use and may be null.
 */
#include "display/hud/weapon_panel.h"

#include <cmath>
#include <cstdio>

#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "data/files/projectile_file.h"
#include "display/hud/hud_primitives.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr uint32_t kHudDrawPass = 3;
const KvString kHudTexture("hud.kvb");

// The order is fixed by the code below: SetSelection tints quad 1 by ammunition level, and the
// slots follow on from kFirstSlotQuad. Quads have four vertices, so slot 1 is quad 3 and starts at
// vertex 12.
const HudRect kPanelRects[OruHudWeaponPanel::kMainQuads] = {
    HudDesignRect(470.5f, 418.5f, 639.5f, 466.5f), // the plate
    HudDesignRect(432.5f, 418.5f, 471.5f, 466.5f), // the ammunition block
    HudDesignRect(473.5f, 443.5f, 524.5f, 462.5f), // slot 0
    HudDesignRect(523.5f, 443.5f, 574.5f, 462.5f), // slot 1
    HudDesignRect(573.5f, 445.5f, 604.5f, 462.5f), // slot 2
    HudDesignRect(603.5f, 445.5f, 636.5f, 462.5f), // slot 3
};
constexpr uint32_t kFirstSlotQuad = 2;
const HudRect kLabelRect = HudDesignRect(577.5f, 434.5f, 636.5f, 444.5f);

const HudRect kPlateCell = HudTextureCell(0.0f, 208.0f, 169.0f, 256.0f);
const HudRect kAmmoCell = HudTextureCell(217.0f, 208.0f, 256.0f, 256.0f);
// The first index is slot / 2, as slots 0 and 1 share the wide frame and slots 2 and 3 the narrow
// one; the second is 1 for the selected slot. Selecting slot 3 gives it the cell from 138 to 170.
const HudRect kFrameCells[2][2] = {
    {HudTextureCell(0.0f, 115.0f, 51.0f, 134.0f), HudTextureCell(53.0f, 115.0f, 103.0f, 134.0f)},
    {HudTextureCell(105.0f, 119.0f, 136.0f, 134.0f), HudTextureCell(138.0f, 119.0f, 170.0f, 134.0f)},
};
const HudRect kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};

// The label of each fire mode; mode 2 (no firearm) shows none.
struct HudFireModeLabel {
    int32_t mMode;
    HudRect mCell;
};
const HudFireModeLabel kFireModeLabels[] = {
    {0, HudTextureCell(0.0f, 158.0f, 58.0f, 167.0f)},
    {1, HudTextureCell(0.0f, 147.0f, 58.0f, 156.0f)},
    {3, HudTextureCell(0.0f, 136.0f, 58.0f, 145.0f)},
};
constexpr int32_t kNoFirearmMode = 2;

KvColor HudBytes(int r, int g, int b, int a) {
    KvColor color;
    color.SetFromBytes(r, g, b, a);
    return color;
}

const KvColor kOrange = HudBytes(242, 174, 93, 255);
const KvColor kNightGreen = HudBytes(80, 204, 80, 255);
const KvColor kAmmoRed = HudBytes(255, 0, 0, 255);
const KvColor kAmmoYellow = HudBytes(255, 255, 0, 255);

bool HudNightVisionOn() {
    return gIOruSimulationMgr->IsViewedNightVisionOn();
}

// The default inventory source. It gives null when nobody is viewed or the viewed controller has
// no human.
Inventory* HudViewedInventory() {
    OruSimController* viewed = gIOruSimulationMgr->GetViewedController();
    ISimHuman* human = viewed ? viewed->GetHuman() : nullptr;
    return human ? human->GetInventory() : nullptr;
}

// The bare name of the item's data record, which its icon file is named after.
KvString HudItemRecordName(const Inventory& inventory, int8_t slot) {
    // An id means something only within its own kind of item, so the kind decides which table is
    // searched. An item of no known kind, or one without a record, gives an empty name.
    const uint16_t id = inventory.GetItemId(slot);
    const XMLDataFile* record = nullptr;
    if (inventory.IsFirearm(slot)) {
        record = gIOruDataMgr->GetGun(id);
    } else if (inventory.IsHandHeldItem(slot)) {
        record = gIOruDataMgr->GetHandHeldItem(id);
    } else if (inventory.IsThrownItem(slot)) {
        record = gIOruDataMgr->GetProjectile(id);
    }
    return record ? record->mFileName.GetBaseName() : KvString("");
}

KvWString HudNumber(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return KvWString(text);
}

} // namespace

OruHudWeaponPanel::OruHudWeaponPanel() : OruHudWeaponPanel(&HudViewedInventory) {}

OruHudWeaponPanel::OruHudWeaponPanel(InventorySource source) : mSource(std::move(source)) {}

OruHudWeaponPanel::~OruHudWeaponPanel() {
    UnregisterHandlers();
}

void OruHudWeaponPanel::RegisterHandlers() {
    // Without a message manager the flag stays 0, so a later call can still register.
    if (mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (uint16_t id : {kMsgID_ObservedObject, kMsgID_ToggleWeaponPanel, kMsgID_SetInventorySlot}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<OruHudWeaponPanel>(this, &OruHudWeaponPanel::HandleMessage), 0, 1);
    }
    mHandlersRegistered = 1;
}

void OruHudWeaponPanel::UnregisterHandlers() {
    if (!mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    // This list must match the one in RegisterHandlers: an id left out here would leave a handler
    // bound to a panel that is being destroyed.
    for (uint16_t id : {kMsgID_ObservedObject, kMsgID_ToggleWeaponPanel, kMsgID_SetInventorySlot}) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mHandlersRegistered = 0;
}

void OruHudWeaponPanel::HandleMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    // Only a message whose bool is true flips the panel; a false one is dropped without effect.
    if (id == kMsgID_ToggleWeaponPanel) {
        if (KvHasParams(message, {kClassId_KvBool}, "OruHudWeaponPanel::HandleMessage") &&
            message->GetParam(0)->GetBool()) {
            mVisible = mVisible ? 0 : 1;
        }
        return;
    }
    if (!KvHasParams(message, {kClassId_KvLong}, "OruHudWeaponPanel::HandleMessage")) {
        return;
    }
    const int32_t object = message->GetParam(0)->GetLong();
    if (id == kMsgID_ObservedObject) {
        // Being told again of the same object asks for no refresh. The inventory branch below
        // compares against the id kept here, so slot changes of other soldiers are ignored.
        if (!mRefreshNeeded && object != mFollowedObjectId) {
            mRefreshNeeded = 1;
        }
        mFollowedObjectId = object;
    } else if (id == kMsgID_SetInventorySlot && object == mFollowedObjectId) {
        mRefreshNeeded = 1;
    }
}

void OruHudWeaponPanel::Initialize() {
    RegisterHandlers();
    HudInitQuadMesh(&mMainMesh, kMainQuads, &kHudTexture);
    for (KvColorMesh& icon : mIconMeshes) {
        HudInitQuadMesh(&icon, 1, nullptr);
        HudSetQuadTexCoords(&icon, 0, kWholeTexture, false, false, false, false);
    }
    HudInitQuadMesh(&mLabelMesh, 1, &kHudTexture);
    HudSetQuadTexCoords(&mMainMesh, 0, kPlateCell, true, false, false, false);
    HudSetQuadTexCoords(&mMainMesh, 4, kAmmoCell, false, false, false, false);
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        HudSetQuadTexCoords(&mMainMesh, 4 * (kFirstSlotQuad + slot), kFrameCells[slot / 2][0], false, false,
                            false, false);
    }
    HudSetQuadTexCoords(&mLabelMesh, 0, kFireModeLabels[0].mCell, false, false, false, false);
    mVisible = 1;
    // Must be set before ApplyLayout, which returns at once on a panel that is not initialized and
    // would leave the quads without rectangles.
    mInitialized = 1;
    ApplyLayout();
    ApplyColors();
}

void OruHudWeaponPanel::ApplyLayout() {
    if (!mInitialized) {
        return;
    }
    HudRect snapped;
    for (uint32_t quad = 0; quad < kMainQuads; ++quad) {
        HudSetQuadRect(&mMainMesh, 4 * quad, HudSnapRectBottomRight(snapped, kPanelRects[quad]));
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        KvColorMesh& icon = mIconMeshes[static_cast<size_t>(slot)];
        // An icon lies exactly on its slot's frame, because both take the same design rectangle.
        HudSetQuadRect(&icon, 0, HudSnapRectBottomRight(snapped, kPanelRects[kFirstSlotQuad + slot]));
        icon.UpdateTransform();
    }
    HudSetQuadRect(&mLabelMesh, 0, HudSnapRectBottomRight(snapped, kLabelRect));
    mMainMesh.UpdateTransform();
    mLabelMesh.UpdateTransform();
    mRefreshNeeded = 1;
}

void OruHudWeaponPanel::ApplyColors() {
    const bool night = HudNightVisionOn();
    mPanelColor = night ? kNightGreen : kOrange;
    mNightVisionShown = night ? 1 : 0;
    for (uint32_t quad = 0; quad < kMainQuads; ++quad) {
        HudSetQuadColor(&mMainMesh, 4 * quad, mPanelColor);
    }
    for (KvColorMesh& icon : mIconMeshes) {
        HudSetQuadColor(&icon, 0, mPanelColor);
    }
    HudSetQuadColor(&mLabelMesh, 0, mPanelColor);
    // The loop above has also painted the ammunition block in the panel colour. The refresh makes
    // the next SetSelection restore its red or yellow even if slot, rounds, magazines and mode are
    // all unchanged.
    mRefreshNeeded = 1;
}

// Takes the chosen slot and fire mode, reads the ammunition from the inventory itself and brings
// the quads into line. It can be called repeatedly with the same values at little cost, since the
// icons are reloaded only past the early return.
void OruHudWeaponPanel::SetSelection(int8_t slot, int32_t fireMode) {
    if (!mInitialized) {
        Initialize();
    }
    Inventory* inventory = mSource ? mSource() : nullptr;
    int32_t rounds = -1;
    int32_t magazines = 0;
    HudAmmoLevel level = kHudAmmoNormal;
    HudGetItemAmmoState(inventory, slot, rounds, magazines, level, mMagazinesHidden);
    mAmmoLevel = level;
    // A negative mode is stored as 2, which hides the label. Draw can therefore pass mFireMode
    // back in and get the same result.
    const int32_t storedMode = fireMode < 0 ? kNoFirearmMode : fireMode;
    if (!mRefreshNeeded && slot == mSelectedSlot && rounds == mRounds && magazines == mMagazines &&
        storedMode == mFireMode) {
        return;
    }
    mRounds = rounds;
    mMagazines = magazines;
    // Vertex 4 is the first of quad 1, the ammunition block. Red means empty, and a level that is
    // neither normal nor empty gives yellow.
    HudSetQuadColor(&mMainMesh, 4,
                    level == kHudAmmoNormal  ? mPanelColor
                    : level == kHudAmmoEmpty ? kAmmoRed
                                             : kAmmoYellow);
    if (mRefreshNeeded || storedMode != mFireMode) {
        mFireMode = storedMode;
        mLabelMesh.mHidden = 0;
        if (mFireMode == kNoFirearmMode) {
            mLabelMesh.mHidden = 1;
        }
        for (const HudFireModeLabel& label : kFireModeLabels) {
            if (label.mMode == mFireMode) {
                HudSetQuadTexCoords(&mLabelMesh, 0, label.mCell, false, false, false, false);
            }
        }
    }
    mSelectedSlot = slot;
    // A slot outside the four leaves every frame plain.
    for (int32_t frame = 0; frame < kSlotCount; ++frame) {
        const int32_t selected = frame == slot ? 1 : 0;
        HudSetQuadTexCoords(&mMainMesh, 4 * (kFirstSlotQuad + frame), kFrameCells[frame / 2][selected], false,
                            false, false, false);
    }
    LoadItemIcons();
    mMainMesh.mGeometryDirty = 1;
    mMainMesh.mColorsDirty = 1;
    // Cleared last, because the label step above still reads the flag to decide whether to set its
    // cell again.
    mRefreshNeeded = 0;
}

// Reloads all four slots, whichever one changed. An empty slot, or a missing inventory, hides the
// icon; a filled slot shows it again and points its material at the texture named after the item's
// record.
void OruHudWeaponPanel::LoadItemIcons() {
    ++mIconLoads;
    Inventory* inventory = mSource ? mSource() : nullptr;
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        KvColorMesh& icon = mIconMeshes[static_cast<size_t>(slot)];
        const auto item = static_cast<int8_t>(slot);
        if (!inventory || !inventory->GetItem(item)) {
            icon.mHidden = 1;
            continue;
        }
        icon.mHidden = 0;
        KvMaterial* material = icon.GetMaterial();
        if (textures && material) {
            const KvString name = HudItemRecordName(*inventory, item);
            char file[256];
            std::snprintf(file, sizeof file, "%s.kvb", name.Chars() ? name.Chars() : "");
            KvSurface* surface = textures->AcquireSurface(KvFileName(file), 3, 1);
            // The old texture layer goes first so that the material does not collect one per
            // reload. The surface acquired above is released only after the new layer has been
            // made from it.
            material->RemoveLayerOfType(KvRenderLayer::kTextureC);
            material->AddLayer(gKvRenderer->GetTextureCLayer(surface, 4, 3, 1));
            if (surface) {
                textures->ReleaseSurface(surface);
            }
            icon.RefreshMaterialState();
        }
        icon.UpdateTransform();
        icon.mGeometryDirty = 1;
        icon.mColorsDirty = 1;
    }
}

void OruHudWeaponPanel::Draw() {
    Inventory* inventory = mSource ? mSource() : nullptr;
    const bool night = HudNightVisionOn();
    // Runs before the visibility check, so a hidden panel also keeps its colours current.
    // ApplyColors wipes the ammunition tint, and SetSelection with the stored slot and mode puts
    // it back within the same frame.
    if ((night ? 1 : 0) != mNightVisionShown && mInitialized) {
        mNightVisionShown = night ? 1 : 0;
        mRefreshNeeded = 1;
        ApplyColors();
        SetSelection(static_cast<int8_t>(mSelectedSlot), mFireMode);
    }
    // Nothing to show before the first selection, or while nobody is viewed.
    if (!mVisible || !mInitialized || !inventory) {
        return;
    }
    KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
    if (!camera) {
        return;
    }
    camera->ApplyToRenderer();
    mMainMesh.Draw(camera, kHudDrawPass);
    for (KvColorMesh& icon : mIconMeshes) {
        icon.Draw(camera, kHudDrawPass);
    }
    mLabelMesh.Draw(camera, kHudDrawPass);
    DrawTexts(*inventory);
}

void OruHudWeaponPanel::DrawTexts(Inventory& inventory) {
    // Both sizes are divisors below, so a zero width or height ends the text pass here.
    if (!gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const auto width = static_cast<float>(gKvRenderer->GetWidth());
    const auto height = static_cast<float>(gKvRenderer->GetHeight());
    const uint32_t textColor = gIOruUIMgr->GetPaletteColor(kTextColorReference);
    // Centred on design column 453.
    const auto centredX = [width](const KvFont& font, const KvWString& text) {
        // 0.7078125 of 640 is column 453. Half the text width is rounded up to whole pixels: text
        // 25 pixels wide starts 13 to the left, at column 440 on a 640-wide screen.
        return HudSnapRight(0.7078125f - std::ceil(font.GetTextWidth(text.Units()) * 0.5f) / width);
    };
    const auto lineY = [height](const KvFont& font, float bottom) {
        // Moves up by half a line, rounded down, so the text is centred on the given height. With
        // 0.95625 on 480 rows and a 15-pixel line, that is 459 less 7, or 452.
        return HudSnapBottom(bottom) - std::floor(font.GetLineHeight() * 0.5f) / height;
    };
    if (KvFont* font = gIKvFontMgr->GetFont(1)) {
        // Fonts grow in whole steps only: 1280 by 960 gives 2, while 1000 by 700 still gives 1.
        // The scale must be in force before centredX and lineY measure the font, and it ends with
        // this block.
        const HudFontScale scale(font, std::floor(width / 640.0f), std::floor(height / 480.0f));
        const auto slot = static_cast<int8_t>(mSelectedSlot);
        const KvString key = inventory.GetItemNameToken(slot);
        if (key.Length() > 0) {
            const KvWString name = gIOruUIMgr->LookUpText(key);
            gIKvFontMgr->DrawTextNormalized(name.Units(), HudSnapRight(0.74375f), lineY(*font, 0.8895833f),
                                            textColor, font, 0, 0, 0);
        }
        // A dash stands for a count that is hidden or negative; zero is still shown as a number.
        const KvWString magazines =
            mMagazinesHidden || mMagazines < 0 ? KvWString("-") : HudNumber(mMagazines);
        gIKvFontMgr->DrawTextNormalized(magazines.Units(), centredX(*font, magazines), lineY(*font, 0.95625f),
                                        KvPackColor(mPanelColor), font, 0, 0, 0);
    }
    if (KvFont* font = gIKvFontMgr->GetFont(3)) {
        const HudFontScale scale(font, std::floor(width / 640.0f), std::floor(height / 480.0f));
        const KvWString rounds = HudNumber(mRounds);
        gIKvFontMgr->DrawTextNormalized(rounds.Units(), centredX(*font, rounds), lineY(*font, 0.9041667f),
                                        textColor, font, 0, 0, 0);
    }
}
