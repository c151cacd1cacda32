#pragma once

#include <cstdint>

#include "render/objects/color_mesh.h"

class OruHudWorld;

// The ring round the centre of the screen while the viewed soldier carries out a timed action:
// four quarters that fill clockwise from the top right in sixteen steps, the action's icon in the
// middle. Each Show hands out a new handle, and only its holder can hide the ring, so an older
// action ending leaves a newer one's ring up. Drawn only in the first-person view.
class OruHudProgressIndicator {
public:
    static constexpr uint32_t kQuads = 5;
    static constexpr int32_t kIconCount = 12;
    // Asks the ring to choose the icon for what the soldier holds.
    static constexpr int32_t kChosenIcon = 1;

    OruHudProgressIndicator();
    explicit OruHudProgressIndicator(OruHudWorld& world);
    OruHudProgressIndicator(const OruHudProgressIndicator&) = delete;
    OruHudProgressIndicator& operator=(const OruHudProgressIndicator&) = delete;

    void Build();
    void ApplyLayout();
    // Progress from 0 to 1; the new handle.
    int32_t Show(float progress, int32_t icon);
    // Takes effect only for the current handle.
    void SetVisible(bool visible, int32_t handle);
    void Draw();

    bool IsBuilt() const { return mBuilt != 0; }
    bool IsVisible() const { return mVisible != 0; }
    float GetProgress() const { return mProgress; }
    int32_t GetIcon() const { return mIcon; }
    int32_t GetStep() const { return mLastStep; }
    int32_t GetHandle() const { return mHandle; }
    const KvColorMesh& GetMesh() const { return mMesh; }

private:
    void UpdateFill();
    void ApplyColors();
    int32_t ChooseIcon(int32_t icon) const;

    OruHudWorld* mWorld;
    int32_t mLastStep = -1;
    uint8_t mNeedsUpdate = 1;
    uint8_t mVisible = 0;
    float mProgress = 0.0f;
    KvColorMesh mMesh;
    uint8_t mBuilt = 0;
    uint8_t mNightVisionShown = 0;
    int32_t mHandle = 0;
    int32_t mHandleCounter = 0;
    int32_t mIcon = -1;
};
