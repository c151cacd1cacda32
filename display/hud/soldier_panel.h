#pragma once

#include <array>
#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"
#include "render/objects/color_mesh.h"

class KvGameMessage;
class OruHudWorld;

// The bottom-left panel of the viewed soldier's fire team: a plate tinted by his multiplayer
// team, an icon per member (the viewed soldier and the next two) showing posture and condition,
// the fire team's three order icons, his name and the place he is in. Message 474 hides and shows
// it; the command screen covers it. Built by its first frame.
class OruHudSoldierPanel {
public:
    static constexpr uint32_t kQuads = 9;
    static constexpr int32_t kTrackedMembers = 4;

    OruHudSoldierPanel();
    explicit OruHudSoldierPanel(OruHudWorld& world);
    ~OruHudSoldierPanel();
    OruHudSoldierPanel(const OruHudSoldierPanel&) = delete;
    OruHudSoldierPanel& operator=(const OruHudSoldierPanel&) = delete;

    void RegisterHandlers();
    void UnregisterHandlers();
    void ProcessMessage(KvGameMessage* message);
    void HandleCombatROE(KvGameMessage* message);
    void HandleMovementROE(KvGameMessage* message);
    void HandleFormation(KvGameMessage* message);

    void Draw();
    void ApplyLayout();

    bool IsBuilt() const { return mBuilt != 0; }
    bool IsVisible() const { return mVisible != 0; }
    int32_t GetViewedId() const { return mViewedId; }
    const KvWString& GetNameText() const { return mNameText; }
    // Whether the member slot's soldier is not standing; kept for all four slots.
    bool IsMemberDown(int32_t slot) const { return mMemberPostures[static_cast<size_t>(slot)] != 0; }
    const KvColorMesh& GetMesh() const { return mMesh; }
    const KvColor& GetPanelColor() const { return mPanelColor; }
    // How many frames updated the icons, drawn or not.
    uint32_t GetIconUpdateCount() const { return mIconUpdates; }
    // The name the panel shows for a soldier's full name: from the first blank on, upper case,
    // unless `whole`.
    static KvWString ShownName(const KvWString& name, bool whole);

private:
    void Build();
    void ApplyColors();
    void UpdateTeamIcons();
    void UpdateName();
    void DrawTexts();
    void HandleOrder(KvGameMessage* message, uint32_t quad, const char* origin);

    OruHudWorld* mWorld;
    int32_t mViewedId = -1;
    uint8_t mBuilt = 0;
    KvColorMesh mMesh;
    uint8_t mNightVisionShown = 0;
    KvColor mPanelColor{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t mHandlersRegistered = 0;
    uint8_t mVisible = 0;
    KvWString mNameText;
    KvWString mPlaceText;
    std::array<uint8_t, kTrackedMembers> mMemberPostures{};
    uint32_t mIconUpdates = 0;
};
