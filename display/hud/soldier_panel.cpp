/*
 * Draws the panel at the bottom left of the screen: the viewed soldier, the next two of his fire
 * team, the team's three orders, his name and the place. All icons are quads of one mesh, and
 * changes of state only rewrite texture coordinates and colours in it. Draw builds the panel once
 * there is a soldier to show, and Build registers the message handlers as its last step. From then
 * on messages change the viewed soldier, the order icons and the visibility, while Draw polls
 * postures, wounds and night vision each frame.
 */
#include "display/hud/soldier_panel.h"

#include <cmath>

#include "display/hud/hud_primitives.h"
#include "display/hud/hud_world.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "render/camera/camera.h"
#include "render/renderer/renderer.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr uint32_t kPanelDrawPass = 3;
const KvString kPanelTexture("HUD.kvb");

// Screen rectangles of the nine quads, hung on the bottom-left corner.
const HudRect kPanelLayout[OruHudSoldierPanel::kQuads] = {
    HudDesignRect(-0.5f, 418.5f, 206.5f, 466.5f),  // the plate
    HudDesignRect(106.5f, 438.5f, 130.5f, 461.5f), // frame of member slot 2
    HudDesignRect(136.5f, 438.5f, 160.5f, 461.5f), // frame of member slot 1
    HudDesignRect(110.5f, 439.5f, 126.5f, 460.5f), // member slot 2
    HudDesignRect(140.5f, 439.5f, 156.5f, 460.5f), // member slot 1
    HudDesignRect(172.5f, 422.5f, 198.5f, 461.5f), // the viewed soldier
    HudDesignRect(2.5f, 438.5f, 32.5f, 460.5f),    // formation
    HudDesignRect(36.5f, 438.5f, 66.5f, 460.5f),   // movement order
    HudDesignRect(69.5f, 438.5f, 99.5f, 460.5f),   // combat order
};
// Gives a quad a texture cell without area, so that it stays in the mesh but shows no icon until a
// soldier fills it.
const HudRect kEmptyCell{};
// Same quad order as kPanelLayout. The formation icon starts with its cell for the value 0, while
// movement and combat start with their cells for other values, as a comparison with kOrderCells
// shows.
const HudRect kBuildCells[OruHudSoldierPanel::kQuads] = {
    HudTextureCell(0.0f, 208.0f, 208.0f, 256.0f),
    HudTextureCell(0.0f, 88.0f, 25.0f, 113.0f),
    HudTextureCell(0.0f, 88.0f, 25.0f, 113.0f),
    kEmptyCell,
    kEmptyCell,
    kEmptyCell,
    HudTextureCell(29.0f, 20.0f, 59.0f, 42.0f),
    HudTextureCell(59.0f, 20.0f, 89.0f, 42.0f),
    HudTextureCell(119.0f, 20.0f, 149.0f, 42.0f),
};
// Standing and not standing.
const HudRect kViewedCells[2] = {HudTextureCell(60.0f, 136.0f, 86.0f, 175.0f),
                                 HudTextureCell(88.0f, 136.0f, 114.0f, 175.0f)};
// Indexed like kViewedCells: 0 for posture 0, 1 for any other posture.
const HudRect kMemberCells[2] = {HudTextureCell(27.0f, 90.0f, 43.0f, 111.0f),
                                 HudTextureCell(45.0f, 88.0f, 61.0f, 113.0f)};
// The quad of each shown member slot: the viewed soldier, then the next two of his team.
constexpr uint32_t kMemberQuads[3] = {5, 4, 3};

// The three order quads must stay consecutive and in the order of kOrderCells, because HandleOrder
// finds its row by subtracting kFormationQuad.
constexpr uint32_t kFormationQuad = 6;
constexpr uint32_t kMovementQuad = 7;
constexpr uint32_t kCombatQuad = 8;
// The cell for an order value of 0, then for any other.
struct HudOrderCells {
    HudRect mZero;
    HudRect mOther;
};
const HudOrderCells kOrderCells[3] = {
    {HudTextureCell(29.0f, 20.0f, 59.0f, 42.0f), HudTextureCell(0.0f, 20.0f, 29.0f, 42.0f)},
    {HudTextureCell(89.0f, 20.0f, 119.0f, 42.0f), HudTextureCell(59.0f, 20.0f, 89.0f, 42.0f)},
    {HudTextureCell(149.0f, 20.0f, 179.0f, 42.0f), HudTextureCell(119.0f, 20.0f, 149.0f, 42.0f)},
};

// Alpha is fixed at 255, so every colour made here is opaque.
KvColor HudPanelBytes(int r, int g, int b) {
    KvColor color;
    color.SetFromBytes(r, g, b, 255);
    return color;
}

const KvColor kPanelOrange = HudPanelBytes(242, 174, 93);
const KvColor kPanelGreen = HudPanelBytes(80, 204, 80);
const KvColor kConditionRed = HudPanelBytes(255, 0, 0);
const KvColor kConditionYellow = HudPanelBytes(255, 255, 0);
// Team colour codes 1 to 4 pick red, blue, green and yellow, so the index is the code less one.
const KvColor kTeamTints[4] = {
    {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}};

// UnregisterHandlers walks this list, so it must name every id that RegisterHandlers registers. An
// id missing here would leave a handler pointing to a destroyed panel.
constexpr uint16_t kPanelMessageIds[] = {kMsgID_SoldierCasualty,    kMsgID_ObservedObject,
                                         kMsgID_ToggleSoldierPanel, kMsgID_OrderCombatROE,
                                         kMsgID_OrderMovementROE,   kMsgID_OrderFormationROE};

} // namespace

OruHudSoldierPanel::OruHudSoldierPanel() : OruHudSoldierPanel(OruHudWorld::Game()) {}

// Only the address is kept, so the world must live for as long as the panel is used.
OruHudSoldierPanel::OruHudSoldierPanel(OruHudWorld& world) : mWorld(&world) {}

OruHudSoldierPanel::~OruHudSoldierPanel() {
    // The handlers hold a pointer to this panel, so they have to be taken out before it goes away.
    UnregisterHandlers();
}

void OruHudSoldierPanel::RegisterHandlers() {
    // The flag keeps a repeated Build from registering each handler twice. Without a message
    // manager nothing is registered and the flag stays 0, so a later call can still do it.
    if (mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    using Handler = KvGameMessageHandler<OruHudSoldierPanel>;
    for (uint16_t id : {kMsgID_SoldierCasualty, kMsgID_ObservedObject, kMsgID_ToggleSoldierPanel}) {
        gKvGameMessageMgr->RegisterProcessor(id, new Handler(this, &OruHudSoldierPanel::ProcessMessage), 0,
                                             1);
    }
    gKvGameMessageMgr->RegisterProcessor(kMsgID_OrderCombatROE,
                                         new Handler(this, &OruHudSoldierPanel::HandleCombatROE), 0, 1);
    gKvGameMessageMgr->RegisterProcessor(kMsgID_OrderMovementROE,
                                         new Handler(this, &OruHudSoldierPanel::HandleMovementROE), 0, 1);
    gKvGameMessageMgr->RegisterProcessor(kMsgID_OrderFormationROE,
                                         new Handler(this, &OruHudSoldierPanel::HandleFormation), 0, 1);
    mHandlersRegistered = 1;
}

void OruHudSoldierPanel::UnregisterHandlers() {
    if (!mHandlersRegistered || !gKvGameMessageMgr) {
        return;
    }
    for (uint16_t id : kPanelMessageIds) {
        gKvGameMessageMgr->UnregisterProcessor(id, this);
    }
    mHandlersRegistered = 0;
}

void OruHudSoldierPanel::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    if (id == kMsgID_ToggleSoldierPanel) {
        // The message flips the visibility only when its parameter is true. With false, or with a
        // parameter of another type, the panel stays as it is.
        if (KvHasParams(message, {kClassId_KvBool}, "OruHudSoldierPanel::ProcessMessage") &&
            message->GetParam(0)->GetBool()) {
            mVisible = mVisible ? 0 : 1;
        }
        return;
    }
    if (id == kMsgID_ObservedObject &&
        KvHasParams(message, {kClassId_KvLong}, "OruHudSoldierPanel::ProcessMessage")) {
        // The name changes at once, while the icons follow in the next Draw through
        // UpdateTeamIcons. An id of -1 makes Draw ask the world for the viewed soldier again.
        mViewedId = message->GetParam(0)->GetLong();
        UpdateName();
    }
}

void OruHudSoldierPanel::HandleCombatROE(KvGameMessage* message) {
    HandleOrder(message, kCombatQuad, "OruHudSoldierPanel::HandleCombatROE");
}

void OruHudSoldierPanel::HandleMovementROE(KvGameMessage* message) {
    HandleOrder(message, kMovementQuad, "OruHudSoldierPanel::HandleMovementROE");
}

void OruHudSoldierPanel::HandleFormation(KvGameMessage* message) {
    HandleOrder(message, kFormationQuad, "OruHudSoldierPanel::HandleFormation");
}

// Shared by the three order handlers. The message carries company, platoon, fire team and the
// order's value, and it is ignored unless it is addressed to the local fire team, which need not
// be the viewed soldier's.
void OruHudSoldierPanel::HandleOrder(KvGameMessage* message, uint32_t quad, const char* origin) {
    if (!KvHasParams(message, {kClassId_KvULong, kClassId_KvULong, kClassId_KvULong, kClassId_KvInt},
                     origin)) {
        return;
    }
    int32_t company = 0;
    int32_t platoon = 0;
    int32_t fireTeam = 0;
    if (!mWorld->GetLocalFireTeam(company, platoon, fireTeam) ||
        message->GetParam(0)->GetULong() != static_cast<uint32_t>(company) ||
        message->GetParam(1)->GetULong() != static_cast<uint32_t>(platoon) ||
        message->GetParam(2)->GetULong() != static_cast<uint32_t>(fireTeam)) {
        return;
    }
    // For the combat quad, 8 - 6 = 2 picks the last row. A value of 0 then shows the cell from
    // column 149 to 179, any other value the one from 119 to 149.
    const HudOrderCells& cells = kOrderCells[quad - kFormationQuad];
    HudSetQuadTexCoords(&mMesh, 4 * quad, message->GetParam(3)->GetInt() == 0 ? cells.mZero : cells.mOther,
                        false, false, false, false);
    mMesh.mGeometryDirty = 1;
}

// Sets up the whole mesh from the start. Calling it again makes a hidden panel visible and puts
// the order icons back to their starting cells.
void OruHudSoldierPanel::Build() {
    mVisible = 1;
    // Must be set before ApplyLayout is called below, which returns without placing anything while
    // the panel is not built.
    mBuilt = 1;
    HudInitQuadMesh(&mMesh, kQuads, &kPanelTexture);
    for (uint32_t quad = 0; quad < kQuads; ++quad) {
        HudSetQuadTexCoords(&mMesh, 4 * quad, kBuildCells[quad], false, false, false, false);
    }
    if (ISimHuman* human = mWorld->GetHuman(mViewedId)) {
        const int32_t size = mWorld->GetFireTeamSize(human->GetCompanyIndex(), human->GetPlatoonIndex(),
                                                     human->GetTeamIndex());
        for (int32_t slot = 0; slot < size && slot < kTrackedMembers; ++slot) {
            // Everybody starts out as standing. ApplyColors below ends in UpdateTeamIcons, which
            // replaces this with the real postures.
            mMemberPostures[static_cast<size_t>(slot)] = 0;
            if (slot < 3) {
                HudSetQuadTexCoords(&mMesh, 4 * kMemberQuads[slot],
                                    slot == 0 ? kViewedCells[0] : kMemberCells[0], false, false, false,
                                    false);
            }
        }
    }
    ApplyLayout();
    ApplyColors();
    // Comes last, so that an order message finds a finished mesh to change.
    RegisterHandlers();
}

void OruHudSoldierPanel::ApplyLayout() {
    if (!mBuilt) {
        return;
    }
    // Scratch space for the snapped rectangle, written anew for each quad.
    HudRect snapped;
    for (uint32_t quad = 0; quad < kQuads; ++quad) {
        HudSetQuadRect(&mMesh, 4 * quad, HudSnapRectBottomLeft(snapped, kPanelLayout[quad]));
    }
    mMesh.UpdateTransform();
}

void OruHudSoldierPanel::ApplyColors() {
    mPanelColor = mNightVisionShown ? kPanelGreen : kPanelOrange;
    // Paints all nine quads alike, which also wipes the red, yellow and team tints.
    // UpdateTeamIcons has to follow to put them back.
    for (uint32_t quad = 0; quad < kQuads; ++quad) {
        HudSetQuadColor(&mMesh, 4 * quad, mPanelColor);
    }
    UpdateTeamIcons();
}

// Refreshes posture, icon and colour of the shown soldiers, then the plate's team tint. Draw calls
// it every frame before it checks the visibility, so the postures stay current while the panel is
// hidden.
void OruHudSoldierPanel::UpdateTeamIcons() {
    ++mIconUpdates;
    ISimHuman* human = mWorld->GetHuman(mViewedId);
    if (!human) {
        return;
    }
    const int32_t company = human->GetCompanyIndex();
    const int32_t platoon = human->GetPlatoonIndex();
    const int32_t team = human->GetTeamIndex();
    const int32_t member = human->GetMemberIndex();
    const int32_t size = mWorld->GetFireTeamSize(company, platoon, team);
    // A team size of 0 skips the loop, which also keeps the remainder below from dividing by zero.
    // A team of two leaves the quad of slot 2 as it was.
    for (int32_t slot = 0; slot < size && slot < kTrackedMembers; ++slot) {
        // From the viewed soldier on, in the team's order; an index outside the team counts from 0.
        const int32_t index = ((member < 0 ? 0 : member) + slot) % size;
        ISimHuman* shown = mWorld->GetHuman(mWorld->GetFireTeamMemberId(company, platoon, team, index));
        const bool down = shown && shown->GetPosture() != 0;
        mMemberPostures[static_cast<size_t>(slot)] = down ? 1 : 0;
        // Postures are kept for up to kTrackedMembers slots, but only the first three have a quad,
        // and kMemberQuads has no entry beyond them.
        if (slot >= 3) {
            continue;
        }
        const uint32_t first = 4 * kMemberQuads[slot];
        if (!shown) {
            // An id the rules still list without a soldier behind it shows nobody.
            HudSetQuadTexCoords(&mMesh, first, kEmptyCell, false, false, false, false);
            continue;
        }
        // Death is tested first, so a dead soldier who also counts as wounded is red and not
        // yellow.
        const KvColor& color = shown->IsDead()      ? kConditionRed
                               : shown->IsWounded() ? kConditionYellow
                                                    : mPanelColor;
        HudSetQuadColor(&mMesh, first, color);
        const HudRect* cells = slot == 0 ? kViewedCells : kMemberCells;
        HudSetQuadTexCoords(&mMesh, first, cells[down ? 1 : 0], false, false, false, false);
    }
    mMesh.mGeometryDirty = 1;
    if (mWorld->IsMultiplayer()) {
        const int32_t code = mWorld->GetTeamColorCode();
        // Code 0 leaves the plate's colour untouched. A code outside 1 to 4 gives it the panel
        // colour, which also keeps the table index in range.
        if (code != 0) {
            HudSetQuadColor(&mMesh, 0, code >= 1 && code <= 4 ? kTeamTints[code - 1] : mPanelColor);
        }
    }
}

// Cuts the name before its first space unless the whole is wanted, then puts it in upper case. The
// space itself stays, so "Sgt. Miller" becomes " MILLER". A name without a space is kept whole.
KvWString OruHudSoldierPanel::ShownName(const KvWString& name, bool whole) {
    KvWString shown = name;
    const char16_t* units = name.Units();
    if (!whole && units) {
        for (const char16_t* at = units; *at; ++at) {
            if (*at == u' ') {
                shown = at;
                break;
            }
        }
    }
    shown.MakeUpper();
    return shown;
}

void OruHudSoldierPanel::UpdateName() {
    ISimHuman* human = mWorld->GetHuman(mViewedId);
    if (!human) {
        // An empty text also tells Draw to try again, so the name appears once the soldier can be
        // found.
        mNameText = KvWString();
        return;
    }
    // A multiplayer soldier that is not the AI's is a player, shown by his whole chosen name.
    const bool whole = mWorld->IsMultiplayer() && mWorld->GetActivationState(mViewedId) != 1;
    mNameText = ShownName(human->GetDisplayName(), whole);
}

void OruHudSoldierPanel::Draw() {
    // The world is asked only while no id is set. After that the id changes through the
    // observed-object message alone.
    if (mViewedId == -1) {
        mViewedId = mWorld->GetViewedId();
    }
    // Nobody to show yet: the panel waits to be built until there is.
    if (!mBuilt && !mWorld->GetHuman(mViewedId)) {
        return;
    }
    if (!mBuilt) {
        Build();
    }
    KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
    if (camera) {
        camera->ApplyToRenderer();
    }
    // Has to follow Build, since it writes into the mesh that Build creates.
    UpdateTeamIcons();
    const uint8_t night = mWorld->IsNightVisionOn() ? 1 : 0;
    // A full recolouring is needed only when night vision switches. mPanelColor changes with it,
    // and so do the texts, which DrawTexts draws in the same colour.
    if (night != mNightVisionShown) {
        mNightVisionShown = night;
        ApplyColors();
    }
    if (!mVisible || mWorld->IsCommandModeVisible() || !camera || !mWorld->GetHuman(mViewedId)) {
        return;
    }
    if (mNameText.Length() == 0) {
        UpdateName();
    }
    mMesh.Draw(camera, kPanelDrawPass);
    DrawTexts();
}

void OruHudSoldierPanel::DrawTexts() {
    KvFont* font = gIKvFontMgr->GetFont(1);
    // A width or height of zero would end up as a divisor below.
    if (!font || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const auto width = static_cast<float>(gKvRenderer->GetWidth());
    const auto height = static_cast<float>(gKvRenderer->GetHeight());
    // Whole steps only: a screen 1024 wide gives 1 and one 1280 wide gives 2.
    const float scale = std::floor(width / 640.0f);
    // Created before the text is measured and kept until the function ends, so measuring and
    // drawing use the same font scale.
    const HudFontScale scaled(font, scale, std::floor(height / 480.0f));
    const uint32_t color = KvPackColor(mPanelColor);
    // Half a line as a fraction of the screen height. Both texts are moved up by it from their
    // design rows, 428 for the name and 474 for the place.
    const float halfLine = font->GetLineHeight() * 0.5f / height;
    // The name ends at design column 166, the place starts at column 10.
    const float nameX = (scale * 166.0f - font->GetTextWidth(mNameText.Units())) / width;
    if (mNameText.Length() > 0) {
        gIKvFontMgr->DrawTextNormalized(mNameText.Units(), nameX, HudSnapBottom(0.8916667f) - halfLine, color,
                                        font, 0, 0, 0);
    }
    // Fetched anew on each draw, so the text follows the soldier from place to place without a
    // message. An empty name draws nothing.
    mPlaceText = mWorld->GetPlaceName();
    if (mPlaceText.Length() > 0) {
        gIKvFontMgr->DrawTextNormalized(mPlaceText.Units(), HudSnapLeft(0.015625f),
                                        HudSnapBottom(0.9875f) - halfLine, color, font, 0, 0, 0);
    }
}
