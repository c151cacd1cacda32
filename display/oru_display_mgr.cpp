/*
 * Draws each frame of the game and keeps what the drawing needs: HUD parts, model nodes, scene
 * batches and device settings. Update lets the simulation prepare the view, and RenderFrame then
 * draws world, effects and HUD in a fixed order, with fog switched on and off between the steps.
 * Messages mostly set state that a later frame reads. Device changes go through a release, a reset
 * and a restore, in that order. Model nodes belong to a list here and are counted, so callers hold
 * plain pointers and give them back.
 */
#include "display/oru_display_mgr.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "animation/character/motion_manager.h"
#include "display/display_switches.h"
#include "display/hud/leaderboard.h"
#include "display/hud/map_overlay.h"
#include "display/hud/progress_indicator.h"
#include "display/hud/reticle.h"
#include "display/hud/soldier_panel.h"
#include "display/hud/weapon_panel.h"
#include "display/node_services.h"
#include "display/screen_labels.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/sway_table.h"
#include "effects/manager/surface_sound_table.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix44.h"
#include "foundation/memory/class_ids.h"
#include "foundation/text/str_mgr.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "render/batches/render_batch.h"
#include "render/camera/camera.h"
#include "render/device/gl_palette.h"
#include "render/device/gl_renderer.h"
#include "render/device/gl_texture_mgr.h"
#include "render/layers/render_state_defaults.h"
#include "render/objects/color_mesh.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/line_list.h"
#include "render/objects/point_list.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "scene/files/pob_loader.h"
#include "scene/objects/node.h"
#include "scene/world/map_geometry_node.h"
#include "scene/world/sky.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "world/render/world_interface.h"
#include "world/render/world_object.h"

OruDisplayMgr* gOruDisplayMgr = nullptr;
uint8_t OruDisplayMgr::sSwayThrottle = 0;

namespace {

// The game constant of the view's unzoomed field of view.
constexpr int32_t kBaseFieldOfViewConstant = 2;

// Calls one of the renderer's own toggles through a member pointer. A command given before there
// is a renderer changes nothing and still answers 1.
uint8_t ConsoleToggle(void (KvRenderer::*toggle)()) {
    if (gKvRenderer) {
        (gKvRenderer->*toggle)();
    }
    return 1;
}

uint8_t ConsoleTogglePerfCounters(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {
    if (gKvRenderer) {
        gKvRenderer->mShowPerfCounters = gKvRenderer->mShowPerfCounters ? 0 : 1;
    }
    return 1;
}

// Two switches that are otherwise apart: the renderer's own flag answers at once (a mission copies
// the option over it only at its next frame), the option keeps the choice for later frames and the
// saved settings.
uint8_t ConsoleToggleFrameRate(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {
    if (gKvRenderer) {
        gKvRenderer->mShowFrameRate = gKvRenderer->mShowFrameRate ? 0 : 1;
    }
    if (OruOptions* options = gIOruStateMgr->GetOruOptions()) {
        options->mShowFrameRate = options->mShowFrameRate ? 0 : 1;
    }
    return 1;
}

// A console command takes a plain function, not a renderer method, so each use makes a small
// function that forwards to the method of the same name. `ToggleShowSceneStats`, for example,
// gives `ConsoleToggleShowSceneStats`.
#define TESS_PAGE_TOGGLE(Name)                                                                               \
    uint8_t Console##Name(KvConsoleVariable* /*variable*/, int32_t /*argc*/, const char** /*argv*/) {        \
        return ConsoleToggle(&KvRenderer::Name);                                                             \
    }
TESS_PAGE_TOGGLE(ToggleShowTotalStats)
TESS_PAGE_TOGGLE(ToggleShowLevelStats)
TESS_PAGE_TOGGLE(ToggleShowActorCharacterStats)
TESS_PAGE_TOGGLE(ToggleShowInterfaceStats)
TESS_PAGE_TOGGLE(ToggleShowEffectsStats)
TESS_PAGE_TOGGLE(ToggleShowTextureMemoryStats)
TESS_PAGE_TOGGLE(ToggleShowSceneStats)
TESS_PAGE_TOGGLE(ToggleShowSystemMemoryStats)
#undef TESS_PAGE_TOGGLE

} // namespace

// The commands are function statics: they are made at the first call, not at program start, and
// last until the program ends. The guard makes further calls return at once, so the maps are built
// only once here. `perf` is a short name for the performance counters and shares their callback.
void OruDisplayMgr::RegisterConsoleCommands() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    static KvConsoleCommand frameRate("ToggleShowFrameRate", ConsoleToggleFrameRate, 0, false);
    static KvConsoleCommand perfCounters("ToggleShowPerfCounters", ConsoleTogglePerfCounters, 0, false);
    static KvConsoleCommand perf("perf", ConsoleTogglePerfCounters, 0, false);
    static KvConsoleCommand total("ToggleShowTotalStats", ConsoleToggleShowTotalStats, 0, false);
    static KvConsoleCommand level("ToggleShowLevelStats", ConsoleToggleShowLevelStats, 0, false);
    static KvConsoleCommand actor("ToggleShowActorCharacterStats", ConsoleToggleShowActorCharacterStats, 0,
                                  false);
    static KvConsoleCommand interface("ToggleShowInterfaceStats", ConsoleToggleShowInterfaceStats, 0, false);
    static KvConsoleCommand effects("ToggleShowEffectsStats", ConsoleToggleShowEffectsStats, 0, false);
    static KvConsoleCommand textures("ToggleShowTextureMemoryStats", ConsoleToggleShowTextureMemoryStats, 0,
                                     false);
    static KvConsoleCommand scene("ToggleShowSceneStats", ConsoleToggleShowSceneStats, 0, false);
    static KvConsoleCommand system("ToggleShowSystemMemoryStats", ConsoleToggleShowSystemMemoryStats, 0,
                                   false);
    // A console made before these were has to learn of them.
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}

// Zero means that everything was registered. The first code other than zero ends the work and goes
// back to the caller, the base class's included, so later groups are then not registered.
int32_t OruDisplayMgr::RegisterHandlers() {
    if (int32_t code = KvDisplayMgr::RegisterHandlers()) {
        return code;
    }
    if (int32_t code =
            RegisterHandler<OruDisplayMgr>(kMsgID_TextLine, this, &OruDisplayMgr::HandleTextLine, 0)) {
        return code;
    }
    for (uint16_t id : {kMsgID_Leaderboard, kMsgID_ReturnedToShell}) {
        if (int32_t code = RegisterHandler<OruDisplayMgr>(id, this, &OruDisplayMgr::HandleLeaderboard, 0)) {
            return code;
        }
    }
    for (uint16_t id : {kMsgID_WindowFocus, kMsgID_AppActive}) {
        if (int32_t code = RegisterHandler<OruDisplayMgr>(id, this, &OruDisplayMgr::HandleWindowFocus, 0)) {
            return code;
        }
    }
    // These ids share one handler, which tells them apart by the message id. An id added here
    // needs a case in ProcessMessage to have any effect.
    for (uint16_t id :
         {kMsgID_ToggleRendererFillMode, kMsgID_ToggleAmbient, kMsgID_ToggleActionInterface,
          kMsgID_Screenshot, kMsgID_FollowNextTeam, kMsgID_FollowPreviousTeam, kMsgID_ControlledObject,
          kMsgID_AllTeamsHold, kMsgID_AllTeamsAdvance, kMsgID_AllTeamsAdvanceAtAllCosts, kMsgID_AllTeamsRecon,
          kMsgID_AllTeamsEngage, kMsgID_AllTeamsSuppress, kMsgID_QuickLoadBegins}) {
        if (int32_t code = RegisterHandler<OruDisplayMgr>(id, this, &OruDisplayMgr::ProcessMessage, 0)) {
            return code;
        }
    }
    return 0;
}

void OruDisplayMgr::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_ToggleRendererFillMode:
        // There is no way back to solid faces through this key: every press asks for wire frame.
        if (message->GetParamBool(0)) {
            mFillMode = 2;
            if (KvRenderer* renderer = GetRenderer()) {
                const uint32_t mode = static_cast<uint32_t>(mFillMode);
                renderer->OverrideFillMode(&mode);
            }
        }
        break;
    case kMsgID_ToggleActionInterface:
        if (message->GetParamBool(0)) {
            // Only a true parameter flips the HUD, so a message carrying false leaves it as it is.
            mHudVisible = mHudVisible ? 0 : 1;
        }
        break;
    case kMsgID_Screenshot:
        // The request is only noted here; EndFrame takes the picture once the frame has been
        // drawn.
        mScreenshotRequested = 1;
        break;
    case kMsgID_FollowNextTeam:
    case kMsgID_FollowPreviousTeam:
    case kMsgID_ControlledObject:
        // A new view looks at the sun at once instead of fading its flare in from the old one.
        ForgetSunSample();
        break;
    case kMsgID_AllTeamsHold:
    case kMsgID_AllTeamsAdvance:
    case kMsgID_AllTeamsAdvanceAtAllCosts:
    case kMsgID_AllTeamsRecon:
    case kMsgID_AllTeamsEngage:
    case kMsgID_AllTeamsSuppress:
        PostTeamOrder(message->GetId());
        break;
    case kMsgID_QuickLoadBegins:
        PostLoadingLines();
        break;
    default:
        break;
    }
}

// Turns one key for all teams into a separate order for each of the three fire teams. The viewed
// controller must belong to a soldier or vehicle, and the local player must lead that one's
// platoon; otherwise nothing is sent.
void OruDisplayMgr::PostTeamOrder(uint16_t id) {
    OruSimController* viewer = gIOruSimulationMgr->GetViewedController();
    const IOruRulesSoldier* soldier =
        viewer ? gIOruSimulationMgr->GetSimHumanOrVehicle(viewer->GetControllerId()) : nullptr;
    if (!soldier || !gOruRulesMgr || !gKvGameMessageMgr ||
        !gOruRulesMgr->IsLocalPlatoonLeader(soldier->GetCompanyIndex(), soldier->GetPlatoonIndex())) {
        return;
    }
    // This leans on the numbering of the message ids: the movement orders come before the combat
    // orders, and each group counts up from its first. Hold and Recon both give order 0, and the
    // type of the message sent tells them apart. Renumbering the ids would change the orders.
    const bool movement = id <= kMsgID_AllTeamsAdvanceAtAllCosts;
    const int32_t order = id - (movement ? kMsgID_AllTeamsHold : kMsgID_AllTeamsRecon);
    using TeamQuery = bool (OruRulesMgr::*)(int32_t*, int32_t*, int32_t*) const;
    for (TeamQuery team :
         {&OruRulesMgr::GetAlphaTeam, &OruRulesMgr::GetBravoTeam, &OruRulesMgr::GetCharlieTeam}) {
        int32_t company = 0;
        int32_t platoon = 0;
        int32_t fireTeam = 0;
        // A team that cannot be found is passed over, and the others still get their order.
        if (!(gOruRulesMgr->*team)(&company, &platoon, &fireTeam)) {
            continue;
        }
        KvGameMessage* command =
            KvGameMessage::Create(movement ? kMsgID_OrderMovementROE : kMsgID_OrderCombatROE);
        command->AddULong(static_cast<uint32_t>(company));
        command->AddULong(static_cast<uint32_t>(platoon));
        command->AddULong(static_cast<uint32_t>(fireTeam));
        command->AddInt(order);
        command->SetRecipients(gOruRulesMgr->GetCompanyMask(company, 1));
        command->AddServerRecipient();
        gKvGameMessageMgr->Post(command, 0);
        // Create hands this function a reference of its own, which is given up once the message
        // has been posted.
        command->RemoveRef();
    }
}

void OruDisplayMgr::PostLoadingLines() {
    // "Loading...", and in a replay that the replay goes on after it.
    std::vector<uint32_t> lines = {39846317u};
    if (gIOruNetworkMgr->IsJournalPlaybackActive()) {
        lines.push_back(39846397u);
    }
    // Each line travels as an id and an empty string, the two parameters that HandleTextLine
    // insists on; without the string it would be turned away.
    for (uint32_t line : lines) {
        KvGameMessage* text = KvGameMessage::Create(kMsgID_TextLine);
        text->AddUInt(line);
        text->AddStr("");
        KvPostToLocalPlayer(text);
    }
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_RedrawScreens));
}

void OruDisplayMgr::OnGameStateChanging(KvGameMessage* message) {
    KvDisplayMgr::OnGameStateChanging(message);
    if (!KvHasParams(message, {kClassId_KvULong, kClassId_KvULong}, "OruDisplayMgr::OnGameStateChanging")) {
        return;
    }
    // The state number sits in the top byte of each value, so 0x06000000 gives 6 and the lower 24
    // bits play no part. The new state comes first and the old one second.
    const uint32_t next = message->GetParam(0)->GetULong() >> 24;
    const uint32_t previous = message->GetParam(1)->GetULong() >> 24;
    // Leaving state 6 rebuilds the parts; a change that stays within 6 keeps them.
    if (previous == 6 && next != 6) {
        RecreateHudParts();
    }
    // Each state change sets this afresh: state 7 hides the HUD and the others show it, whatever
    // the player had toggled before.
    mHudVisible = next == 7 ? 0 : 1;
}

void OruDisplayMgr::RecreateHudParts() {
    // Each old part goes before its new one is made, so none of its handlers outlives it.
    mProgressIndicator.reset();
    mProgressIndicator = std::make_unique<OruHudProgressIndicator>();
    mSoldierPanel.reset();
    mSoldierPanel = std::make_unique<OruHudSoldierPanel>();
    // The same test as in Initialize: the new panel needs its handlers registered again, except on
    // a dedicated server, where it listens to nothing.
    if (!(gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe))) {
        mSoldierPanel->RegisterHandlers();
    }
    // Made again at the next selection, once the scene's materials are there.
    mWeaponPanel.reset();
    mMapOverlay.reset();
    mMapOverlay = std::make_unique<OruHudMapOverlay>();
    mHudMessages.ResetWithFont();
    // The leaderboard is hidden rather than made again, so its object outlives the change of
    // state.
    if (mLeaderboard) {
        mLeaderboard->SetShown(false);
    }
}

void OruDisplayMgr::OnMessage125(KvGameMessage* message) {
    KvDisplayMgr::OnMessage125(message);
    mHudMessages.Reset();
    if (mLeaderboard) {
        mLeaderboard->SetShown(false);
    }
    gKvDisplaySwitches.mDebugNames = 0;
    gKvDisplaySwitches.mRangeReadout = 0;
}

// The camera's own angle comes first; the stored view answers only while there is no main camera.
float OruDisplayMgr::GetFieldOfView() const {
    const KvCamera* camera = GetMainCamera();
    return camera ? camera->mFieldOfView : mCameraView.mFov;
}

// The angle is stored even without a camera, so PlaceWorldCamera can use it later. An angle the
// camera already has ends the call early and leaves its zoom untouched.
void OruDisplayMgr::SetFieldOfView(float fov) {
    mCameraView.mFov = fov;
    KvCamera* camera = GetMainCamera();
    if (!camera || fov == camera->mFieldOfView) {
        return;
    }
    const OruConstants* constants = GetOruConstants();
    const float base = constants ? constants->GetFloat(kBaseFieldOfViewConstant) : kPi * 0.5f;
    const float half = std::tan(fov * 0.5f);
    camera->mFieldOfView = fov;
    // Zoom compares the half-angle tangents of the unzoomed and the wanted view. With a base of 90
    // degrees and a view of 60, it is 1 / 0.577, about 1.73. The test keeps an angle of zero from
    // dividing by zero and gives 1 instead.
    camera->mZoom = half > 0.0f ? std::tan(base * 0.5f) / half : 1.0f;
}

// A lower level means more halvings. Level 0 gives one above the threshold and two at or below it,
// level 1 gives none and one, and other levels give none at all. Without `reload` only the record
// changes, and no surface is loaded again here.
void OruDisplayMgr::SetTextureDetail(uint32_t category, int32_t level, bool reload) {
    KvTextureMgr* textures = GetRenderer() ? GetRenderer()->GetTextureMgr() : nullptr;
    if (!textures || category >= KvTextureMgr::kPerformanceTypeCount) {
        return;
    }
    KvTextureMgr::DetailRecord record;
    record.mThreshold = 1;
    record.mHalvingsAbove = level == 0 ? 1 : 0;
    record.mHalvingsAtOrBelow = level == 0 ? 2 : (level == 1 ? 1 : 0);
    textures->SetDetailRecord(category, record);
    if (reload) {
        textures->ReloadSurfaces(category);
    }
}

// Gives the screen rectangle around a square one unit wide, centred on the point in x and y at the
// point's own height z. On false the rectangle is left as it was.
bool OruDisplayMgr::ProjectUnitBox(int32_t width, int32_t height, const KvVector3& point,
                                   int32_t rect[4]) const {
    const KvCamera* camera = GetMainCamera();
    if (!camera) {
        return false;
    }
    const KvVector3 offset = point - camera->mWorldPosition;
    // The first test compares squared lengths, so it turns away points nearer than one unit
    // without a square root. The second turns away points behind the camera, where a projection
    // would give a meaningless rectangle.
    if (KvVector3::Dot(offset, offset) < 1.0f || KvVector3::Dot(offset, camera->mDirection) < 0.0f) {
        return false;
    }
    // The factors are 1/640 and 1/480. A width of 1280 therefore doubles each projected x, and a
    // height of 480 leaves y as it is.
    const float scaleX = static_cast<float>(width) * 0.0015625f;
    const float scaleY = static_cast<float>(height) * 0.0020833334f;
    // The bounds start inside out, so the first corner replaces all four of them.
    float left = FLT_MAX;
    float top = FLT_MAX;
    float right = -FLT_MAX;
    float bottom = -FLT_MAX;
    for (const float dx : {0.5f, -0.5f}) {
        for (const float dy : {0.5f, -0.5f}) {
            float projected[4] = {};
            camera->ProjectToScreen(KvVector3(point.x + dx, point.y + dy, point.z), projected);
            const float x = projected[0] * scaleX;
            const float y = projected[1] * scaleY;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // The order is left, top, right, bottom, and the casts drop the fraction towards zero: 10.9
    // becomes 10.
    rect[0] = static_cast<int32_t>(left);
    rect[1] = static_cast<int32_t>(top);
    rect[2] = static_cast<int32_t>(right);
    rect[3] = static_cast<int32_t>(bottom);
    return true;
}

void OruDisplayMgr::HandleLeaderboard(KvGameMessage* message) {
    if (!message || !mLeaderboard) {
        return;
    }
    // The id is tested first, so the parameter is read only from a leaderboard message; the return
    // to the shell hides the board whatever it carries.
    mLeaderboard->SetShown(message->GetId() == kMsgID_Leaderboard && message->GetParamBool(0));
}

void OruDisplayMgr::HandleTextLine(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvUInt, kClassId_KvStr}, "OruDisplayMgr::HandleTextLine")) {
        return;
    }
    mTextLineId = message->GetParam(0)->GetUInt();
    const char* text = message->GetParam(1)->GetStr();
    mTextLine = KvString(text ? text : "");
    KvWString shown;
    // An id with all bits set means that the text itself is to be shown. Any other id is looked up
    // in the string table, and the text sent with it is only stored.
    if (mTextLineId == 0xFFFFFFFFu) {
        shown = KvWString(mTextLine);
    } else if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(shown, mTextLineId);
    }
    AddHudMessage(shown);
}

void OruDisplayMgr::AddHudMessage(const KvWString& text) {
    AddHudMessage(text, KvColor::Yellow);
}

void OruDisplayMgr::AddHudMessage(const KvWString& text, const KvColor& color) {
    mHudMessages.Add(text, 0, color);
}

void OruDisplayMgr::SetWeaponPanelSelection(uint8_t slot, int32_t kind) {
    // Built here rather than with the manager: its meshes need the scene's materials, which the
    // composition root installs after the managers are made.
    if (!mWeaponPanel) {
        mWeaponPanel = std::make_unique<OruHudWeaponPanel>();
    }
    // The cast lets an unsigned slot carry a negative one: 255 arrives at the panel as -1.
    mWeaponPanel->SetSelection(static_cast<int8_t>(slot), kind);
}

void OruDisplayMgr::EndFrame() {
    if (mScreenshotRequested) {
        // Cleared before the picture is taken, so one request gives one picture. It is taken ahead
        // of the base class's EndFrame, while this frame is still open.
        mScreenshotRequested = 0;
        const KvCamera* camera = GetMainCamera();
        KvLog(" <<<<<<<<<<<<<< taking screenshot from location: ",
              camera ? camera->mWorldPosition : KvVector3());
        TakeScreenshot();
    }
    KvDisplayMgr::EndFrame();
}

void OruDisplayMgr::DrawHud() {
    if (mHudVisible) {
        // In a multiplayer game a shown leaderboard takes the place of the messages; the two are
        // never drawn together. In single player the messages stay, even if the board is marked as
        // shown.
        if (mLeaderboard && mLeaderboard->IsShown() && gIOruStateMgr->IsMultiplayer()) {
            DrawHudPart(kHudLeaderboard);
        } else {
            DrawHudPart(kHudMessages);
        }
        if (mSoldierPanel) {
            DrawHudPart(kHudSoldierPanel);
        }
        if (mWeaponPanel) {
            DrawHudPart(kHudWeaponPanel);
        }
        // The map belongs to a mission being played, not to the menus before it.
        if (mMapOverlay && gIOruSimulationMgr->IsMissionStarted()) {
            DrawHudPart(kHudMap);
        }
    }
    // The reticle is the player's aim, not a panel: it stays while the HUD is hidden.
    if (gKvDisplaySwitches.mReticle) {
        // A visible progress ring replaces the reticle in any view. The reticle itself needs the
        // first-person camera and no full-screen map in front of it.
        if (mProgressIndicator && mProgressIndicator->IsVisible()) {
            DrawHudPart(kHudProgressRing);
        } else if (mReticle && gIOruSimulationMgr->IsCameraFirstPerson() &&
                   !(mMapOverlay && mMapOverlay->IsFullScreen())) {
            DrawHudPart(kHudReticle);
        }
    }
    // The reticle shows what this finds with the next frame.
    mFriendlyTarget = 0;
    if (GetMainCamera()) {
        DrawHudPart(kHudLabels);
    }
}

// The parts held by pointer are used without a test, so the caller must have checked that the part
// exists, as DrawHud does. Only the labels look for their camera themselves.
void OruDisplayMgr::DrawHudPart(HudPart part) {
    switch (part) {
    case kHudLeaderboard:
        mLeaderboard->Draw();
        break;
    case kHudMessages:
        mHudMessages.Draw();
        break;
    case kHudSoldierPanel:
        mSoldierPanel->Draw();
        break;
    case kHudWeaponPanel:
        mWeaponPanel->Draw();
        break;
    case kHudMap:
        mMapOverlay->Draw();
        break;
    case kHudProgressRing:
        mProgressIndicator->Draw();
        break;
    case kHudReticle:
        mReticle->Draw();
        break;
    case kHudLabels:
        if (const KvCamera* camera = GetMainCamera()) {
            const OruScreenLabels labels(*mLabelWorld, *camera, GetWidth(), GetHeight());
            // The labels are asked to draw even while the HUD is hidden, with that fact passed
            // along, because their answer also decides whether a friend is under the aim.
            mFriendlyTarget = labels.Draw(mHudVisible != 0, IsReticleViewMode3()) ? 1 : 0;
        }
        break;
    }
}

// Null brings back the game's own world, so the pointer is never null and the labels can use it
// without a test. It is not owned: a world passed in must outlive its use here.
void OruDisplayMgr::SetLabelWorld(const OruLabelWorld* world) {
    mLabelWorld = world ? world : &OruLabelWorld::Game();
}

// Any reticle from before is replaced. Until this is called, and again after ResetCamera, there is
// none, and the other reticle calls do nothing or answer false.
void OruDisplayMgr::CreateReticleView() {
    mReticle = std::make_unique<OruHudReticle>();
    mReticle->Build();
}

void OruDisplayMgr::UpdateReticleView(float spread, bool settled) {
    if (mReticle) {
        mReticle->Update(spread, settled);
    }
}

void OruDisplayMgr::MarkReticleViewDirty() {
    if (mReticle) {
        mReticle->MarkDirty();
    }
}

bool OruDisplayMgr::IsReticleViewMode0() const {
    return mReticle && mReticle->GetMode() == OruHudReticle::kModeScopedFirearm;
}

bool OruDisplayMgr::IsReticleViewMode3() const {
    return mReticle && mReticle->GetMode() == OruHudReticle::kModeRangefinder;
}

void OruDisplayMgr::ResetCamera() {
    mCameraView = OruCameraView();
    mReticle.reset();
}

// The fraction is of the display's current size: a projected x of 320 on a width of 640 gives 0.5.
// The size test keeps an empty display from dividing by zero, and on false x and y are not
// written.
bool OruDisplayMgr::ProjectToScreenFraction(const KvVector3& point, float& x, float& y) const {
    const KvCamera* camera = GetMainCamera();
    if (!camera || GetWidth() <= 0 || GetHeight() <= 0) {
        return false;
    }
    float projected[4] = {};
    camera->ProjectToScreen(point, projected);
    x = projected[0] / static_cast<float>(GetWidth());
    y = projected[1] / static_cast<float>(GetHeight());
    return true;
}

// Without an indicator the handle is -1.
int32_t OruDisplayMgr::ShowProgressIndicator(float progress, int32_t icon) {
    return mProgressIndicator ? mProgressIndicator->Show(progress, icon) : -1;
}

// The flag says whether the indicator is to be visible, so true shows it in spite of the method's
// name.
void OruDisplayMgr::HideProgressIndicator(bool visible, int32_t handle) {
    if (mProgressIndicator) {
        mProgressIndicator->SetVisible(visible, handle);
    }
}

void OruDisplayMgr::HandleWindowFocus(KvGameMessage* message) {
    auto* renderer = dynamic_cast<KvGLRenderer*>(GetRenderer());
    if (!renderer || !message) {
        return;
    }
    if (!message->GetParamBool(0)) {
        // Losing the focus only suspends the renderer; the device is reset when the focus comes
        // back.
        renderer->SetSuspended(true);
        return;
    }
    // A mode change resets the device itself and lays everything out after it.
    if (!mDeviceResetInProgress) {
        ResetDevice();
    }
    // Drawing resumes only after the reset, and the display change is announced last, when the
    // device can be used again.
    renderer->SetSuspended(false);
    OnDisplayChanged();
}

// The first half of a pair: ResetDevice and SetDisplayMode call this before they touch the device
// and RestoreDeviceResources after it. A new kind of object that holds device memory needs its
// place in both.
void OruDisplayMgr::ReleaseDeviceResources() {
    KvColorMesh::ReleaseAllDynamicBuffers();
    KvLineList::ReleaseAllDynamicBuffers();
    KvPointList::ReleaseAllDynamicBuffers();
    KvEffectMesh::ReleaseAllDynamicBuffers();
    EffectManager::ReleaseDeviceBuffers();
    gIOruEffectsMgr->ReleaseDeviceObjects();
}

void OruDisplayMgr::RestoreDeviceResources() {
    gIOruEffectsMgr->RestoreDeviceObjects();
    KvGLPalette::ReapplyAll();
    // A dedicated server has its effects and palettes back by now and leaves before the HUD is
    // laid out.
    if (gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe)) {
        return;
    }
    if (mProgressIndicator) {
        mProgressIndicator->ApplyLayout();
    }
    if (mSoldierPanel) {
        mSoldierPanel->ApplyLayout();
    }
    if (mWeaponPanel) {
        mWeaponPanel->ApplyLayout();
    }
    // The reticle is only marked here, unlike the panels above, which are laid out at once. The
    // call copes with there being no reticle.
    MarkReticleViewDirty();
}

bool OruDisplayMgr::ResetDevice() {
    auto* renderer = dynamic_cast<KvGLRenderer*>(GetRenderer());
    if (!renderer) {
        return false;
    }
    ReleaseDeviceResources();
    const bool reset = renderer->Reset();
    // This runs whether or not the reset worked, so the release above never stays without its
    // other half. The result still tells the caller of a failure.
    RestoreDeviceResources();
    return reset;
}

bool OruDisplayMgr::SetDisplayMode(uint32_t width, uint32_t height, uint32_t colorBits, uint32_t depthBits) {
    auto* renderer = dynamic_cast<KvGLRenderer*>(GetRenderer());
    if (!renderer) {
        return false;
    }
    // Asking for the mode already in use, with vertical sync on, succeeds without the cost of a
    // reset. With sync off the same size still goes through, because the mode set below turns it
    // on.
    if (width == renderer->GetWidth() && height == renderer->GetHeight() &&
        colorBits == renderer->GetColorBits() && depthBits == renderer->GetDepthBits() &&
        renderer->IsVSync()) {
        return true;
    }
    // Marks the change as under way, so a focus message arriving during it does not start a second
    // reset inside the first.
    mDeviceResetInProgress = 1;
    ReleaseDeviceResources();
    const bool changed = renderer->SetMode(width, height, colorBits, depthBits, true);
    // The resources come back on failure too, as the display then goes on in its old mode.
    RestoreDeviceResources();
    mDeviceResetInProgress = 0;
    if (!changed) {
        KvLog("OruDisplayMgr::SetDisplayMode: ", width, " x ", height, " x ", colorBits,
              " could not be set; the display stays at ", renderer->GetWidth(), " x ", renderer->GetHeight());
        return false;
    }
    // The size, the viewports and the announcement follow only a successful change; after a
    // failure the old layout still fits the display.
    SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    UpdateCameraViewports();
    OnDisplayChanged();
    return true;
}

// The model details take effect even if the display mode then fails, and the result speaks for the
// mode alone. Without options nothing is changed.
bool OruDisplayMgr::ApplyVideoSettings(uint32_t width, uint32_t height) {
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    if (!options) {
        return false;
    }
    // Values outside the three details leave the current one.
    if (options->mTreeModelDetail >= 0 && options->mTreeModelDetail <= 2) {
        KvSetMapGeometryDetail(options->mTreeModelDetail);
    }
    if (options->mCharacterModelDetail >= 0 && options->mCharacterModelDetail <= 2) {
        gIOruSimulationMgr->SetDetailLevel(options->mCharacterModelDetail);
    }
    return SetDisplayMode(width, height, options->mVideoBitDepth,
                          static_cast<uint32_t>(options->mZBufferBits));
}

void OruDisplayMgr::SetDefaultMipMapping(bool on) {
    auto* renderer = dynamic_cast<KvGLRenderer*>(GetRenderer());
    if (auto* textures = renderer ? dynamic_cast<KvGLTextureMgr*>(renderer->GetTextureMgr()) : nullptr) {
        // Only the flag is set; no texture is reloaded here, unlike in SetTextureCompression.
        textures->mForceMipMaps = on;
    }
}

void OruDisplayMgr::SetTextureCompression(bool on) {
    KvRenderer* renderer = GetRenderer();
    if (!renderer) {
        return;
    }
    renderer->mCompressTextures = on ? 1 : 0;
    if (KvTextureMgr* textures = renderer->GetTextureMgr()) {
        // Textures already loaded are still in their former format, so they have to be loaded
        // again to follow the switch.
        textures->ReloadForCompressionChange();
    }
}

void OruDisplayMgr::SetGamma(float gamma) {
    if (KvRenderer* renderer = GetRenderer()) {
        renderer->SetGamma(gamma);
    }
}

// The panels exist from the start, but the soldier panel gets its handlers only in Initialize.
// Weapon panel and reticle are left out here and made on demand.
OruDisplayMgr::OruDisplayMgr(int32_t creationArgument)
    : mProgressIndicator(std::make_unique<OruHudProgressIndicator>()),
      mSoldierPanel(std::make_unique<OruHudSoldierPanel>()),
      mMapOverlay(std::make_unique<OruHudMapOverlay>()), mLeaderboard(std::make_unique<OruHudLeaderboard>()),
      mLabelWorld(&OruLabelWorld::Game()), mCreationArgument(creationArgument) {
    // The table is created with the manager and destroyed at the end of its destructor, so its
    // lifetime follows this object's.
    SurfaceSoundTable::Create();
}

// The display keeps no pointer to the new manager, so it is the caller's to look after. The motion
// table is handed over as it stands at this moment.
IMotionManager* OruDisplayMgr::CreateMotionManager() {
    auto* character = new MotionManager(2, KvVector3(0.01f, 0.01f, 0.01f));
    character->SetMotionTable(mMotionTable);
    return character;
}

OruDisplayMgr::~OruDisplayMgr() {
    mReticle.reset();
    mProgressIndicator.reset();
    mSoldierPanel.reset();
    mWeaponPanel.reset();
    mMapOverlay.reset();
    // Their models go back to the renderer's model cache, which goes with the framework's part.
    DestroyModelNodes();
    SurfaceSoundTable::Destroy();
}

IOruDisplayMgr::SurfaceSoundLookup OruDisplayMgr::GetSurfaceSoundLookup() const {
    return &LookUpSurfaceSound;
}

// The list becomes the owner, and the count starts at one for the caller. Growing the list moves
// only the owning pointers, so a node pointer given out stays valid until its last release.
KvNode* OruDisplayMgr::AdoptModelNode(std::unique_ptr<KvNode> node) {
    node->mRefCount = 1;
    mModelNodes.push_back(std::move(node));
    return mModelNodes.back().get();
}

namespace {

// A soldier's model node. His character model is drawn as the character's own skinned model,
// which the soldier hangs below the node; every other model file loads as on any node.
class OruModelNode final : public KvNode {
public:
    // What hangs below it moves every frame; the models cull themselves.
    OruModelNode() { mCulling = 0; }
    void AttachModel(const KvString& modelFile) override {
        KvString extension = KvFileName(modelFile).GetExtension();
        extension.MakeLower();
        // The extension is compared in lower case, so `Body.KVM` is passed over just as `body.kvm`
        // is. Nothing is attached and nothing is logged for it.
        if (!extension.EqualsChars("kvm")) {
            KvNode::AttachModel(modelFile);
        }
    }
};

} // namespace

// Callers must expect null: without the OpenGL renderer no node is made.
IKvNode* OruDisplayMgr::CreateNode() {
    if (!dynamic_cast<const KvGLRenderer*>(GetRenderer())) {
        return nullptr;
    }
    return AdoptModelNode(std::make_unique<OruModelNode>());
}

IKvNode* OruDisplayMgr::LoadPobModel(const KvString& fileName) {
    if (!dynamic_cast<const KvGLRenderer*>(GetRenderer())) {
        return nullptr;
    }
    // A node-tree file brings its own tree; a model file hangs below a new node.
    std::unique_ptr<KvNode> node;
    KvString extension = KvFileName(fileName).GetExtension();
    extension.MakeLower();
    // Only these three extensions are accepted, in any case of letters; a file of another kind
    // gives null before anything is loaded.
    if (!extension.EqualsChars("pob") && !extension.EqualsChars("qob") && !extension.EqualsChars("rob")) {
        return nullptr;
    }
    if (extension.EqualsChars("pob")) {
        POBLoader reader;
        node = reader.Load(KvFileName(fileName), 0, 1);
        if (!node) {
            return nullptr;
        }
    } else {
        node = std::make_unique<KvNode>();
        if (!node->LoadModel(fileName, 0)) {
            return nullptr;
        }
    }
    // Everything above works on a node held locally, so a failed load frees it and the list never
    // sees a half-made model.
    node->mModelName = fileName;
    node->UpdateTransform();
    return AdoptModelNode(std::move(node));
}

// Gives back one reference. While others remain only the count drops; the last one takes the node
// out of the tree and destroys it.
void OruDisplayMgr::ReleaseModelNode(IKvNode* node) {
    if (!node) {
        return;
    }
    // A node of another class casts to null, which matches no entry, and so it ends at the log
    // line like any other stranger.
    auto* made = dynamic_cast<KvNode*>(node);
    const auto it = std::find_if(mModelNodes.begin(), mModelNodes.end(),
                                 [made](const std::unique_ptr<KvNode>& held) { return held.get() == made; });
    if (it == mModelNodes.end()) {
        KvLog("OruDisplayMgr::ReleaseModelNode: a node not made by the display is left alone");
        return;
    }
    if (made->mRefCount > 1) {
        --made->mRefCount;
        return;
    }
    // The node is moved out before its entry is erased, because erasing the entry would otherwise
    // destroy it while its parent and children still refer to it.
    std::unique_ptr<KvNode> gone = std::move(*it);
    mModelNodes.erase(it);
    if (auto* parent = dynamic_cast<KvNode*>(gone->GetParent())) {
        parent->RemoveChild(gone.get());
    }
    // Models hanging below this one may have owners of their own in the list. They are detached
    // first, so they do not go down with it and leave their entries pointing at destroyed nodes.
    for (const std::unique_ptr<KvNode>& held : mModelNodes) {
        if (held->GetParent() == gone.get()) {
            gone->RemoveChild(held.get());
        }
    }
}

void OruDisplayMgr::DestroyModelNodes() {
    // Each goes on its own, so none is destroyed again by the node it hangs under.
    for (const std::unique_ptr<KvNode>& held : mModelNodes) {
        if (auto* parent = dynamic_cast<KvNode*>(held->GetParent())) {
            parent->RemoveChild(held.get());
        }
    }
    mModelNodes.clear();
}

OruInventoryModel* OruDisplayMgr::LoadInventoryItemModel(const KvString& fileName, uint8_t flag,
                                                         uint8_t option) {
    OruInventoryModel* model = mInventoryModels.Acquire(fileName);
    if (model) {
        // The overlay pass is asked for by any flag other than zero. A model that cannot be had
        // gives null, with no request set.
        model->SetRequest(option, flag != 0 ? kOverlayPass : 0);
    }
    return model;
}

// The base class goes first, and its code is kept to be returned after the rest has run. The
// options are applied after it because they need the renderer.
int32_t OruDisplayMgr::Initialize(const char* title) {
    (void)mCreationArgument;
    const int32_t code = KvDisplayMgr::Initialize(title, false);
    RegisterConsoleCommands();
    // A dedicated server shows no panel; a player's follows the orders from the start.
    if (!(gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe))) {
        mSoldierPanel->RegisterHandlers();
    }
    ApplyGraphicsOptions();
    ForgetSunSample();
    return code;
}

void OruDisplayMgr::ApplyGraphicsOptions() {
    auto* renderer = dynamic_cast<KvGLRenderer*>(GetRenderer());
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    if (renderer && options) {
        if (auto* textures = dynamic_cast<KvGLTextureMgr*>(renderer->GetTextureMgr())) {
            textures->mForceMipMaps = options->mDefaultMipMapping != 0;
        }
        // A bias that is no number leaves the textures as sharp as they are made.
        const float bias = options->mMipMapLODBias;
        // The clamp allows only values from -10 to 0: -12 becomes -10 and 0.5 becomes 0. Infinity
        // and not-a-number are caught before it, since a clamp would let not-a-number through.
        renderer->GetMaterialState()->SetMipLodBias(std::isfinite(bias) ? std::clamp(bias, -10.0f, 0.0f)
                                                                        : 0.0f);
        // The four texture categories are set without a reload, so this changes the records only
        // and leaves loaded surfaces alone.
        SetTextureDetail(0, options->mLevelTextureDetail, false);
        SetTextureDetail(1, options->mCharacterTextureDetail, false);
        SetTextureDetail(2, options->mEffectTextureDetail, false);
        SetTextureDetail(3, options->mUITextureDetail, false);
        renderer->mCompressTextures = options->mCompressTextures;
        renderer->SetGamma(options->mGamma);
    }
}

void OruDisplayMgr::Update() {
    // The simulation places what it shows (held items, detail levels, the followed soldier
    // hidden in his own view) and has its camera draw the frame; before a mission it has no
    // camera yet, and the menus behind the HUD still need their frame.
    mFrameRendered = 0;
    gIOruSimulationMgr->PrepareView();
    if (!mFrameRendered) {
        RenderFrame(false);
    }
    KvManager::Update();
}

void OruDisplayMgr::ApplyFog(bool on) {
    KvRenderer* renderer = GetRenderer();
    if (!renderer) {
        return;
    }
    if (!on) {
        // Dropping the override is all it takes to end the fog, so the call can be repeated
        // without harm.
        renderer->mFogOverride = 0;
        return;
    }
    // Range fog; the renderer falls back to table fog where the device has none.
    const uint32_t mode = 4;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    GetFogColor(red, green, blue);
    renderer->OverrideFog(&mode, static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                          GetFogStart(), GetFogEnd(), 1.0f);
}

// Draws one frame from the back to the front: sky and scene, effects, the sorted queue, the lens
// flare, weather, screen overlays and last the HUD. `noHud` leaves out only the HUD.
void OruDisplayMgr::RenderFrame(bool noHud) {
    // Set before the early return below, so in state 7 the frame counts as done and Update does
    // not ask for it again.
    mFrameRendered = 1;
    if (gKvGameStateMgr && gKvGameStateMgr->GetLevel3() == 7) {
        return;
    }
    KvWorldCamera* camera = GetWorldCamera();
    KvRenderer* renderer = GetRenderer();
    if (camera) {
        // The order matters: the transform is worked out from the placed position, and the
        // renderer takes the result.
        PlaceWorldCamera();
        camera->UpdateTransform();
        camera->ApplyToRenderer();
    }
    // Read once for the whole frame, so that each switching on below is matched by a switching
    // off, even if the setting changes in between.
    const bool fog = IsFogOn();
    if (fog) {
        ApplyFog(true);
    }
    IOruEffectsMgr* effects = gIOruEffectsMgr;
    if (!effects->IsMapSetUp()) {
        effects->SetUpMapEffects();
    }
    effects->Update(camera);
    const bool dedicated = gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    // A dedicated server keeps its effects running but draws nothing, so it leaves here, with the
    // fog put back first.
    if (dedicated) {
        if (fog) {
            ApplyFog(false);
        }
        return;
    }
    if (gKvWorldScene && camera && renderer) {
        UpdateSky(*camera);
    }
    effects->BeginSceneEffects();
    auto* glRenderer = mOverdrawView ? dynamic_cast<KvGLRenderer*>(renderer) : nullptr;
    if (glRenderer) {
        glRenderer->BeginOverdrawCount();
    }
    if (camera) {
        // Emptied before anything is drawn, so the flush further down sees only what this frame
        // queued.
        camera->ResetSortedQueue();
    }
    if (renderer && !mSceneBatches.empty()) {
        gKvRenderStateDefaults.Apply();
        const KvMatrix44 identity;
        // The batches are drawn with an identity world transform, so one left over from earlier
        // drawing cannot shift them.
        renderer->SetWorldTransform(&identity);
        for (KvRenderBatch* batch : mSceneBatches) {
            batch->UpdateSway(SwayTable, IsSwayThrottled(), renderer->mFrameCounter);
            batch->Draw(0);
        }
    }
    DrawWorldScene();
    effects->DrawWorldEffects(camera);
    if (camera) {
        // The queue is flushed after the scene and the world effects and before the fog goes off,
        // so what they queued is drawn in the same fog as they are.
        camera->FlushSortedQueue();
    }
    if (fog) {
        ApplyFog(false);
    }
    if (camera) {
        // Drawing the scene may have left other transforms on the renderer, so the camera is
        // applied once more before the lights and the flare.
        camera->ApplyToRenderer();
    }
    effects->ApplyProjectileLights(camera);
    if (KvSky* sky = camera && gKvWorldScene ? dynamic_cast<KvSky*>(gKvWorldScene->mSky) : nullptr) {
        sky->DrawLensFlare(camera, 2);
    }
    // The lens flare was drawn without fog; weather and halos get it back for the one call below.
    if (fog) {
        ApplyFog(true);
    }
    effects->DrawWeatherAndHalos(camera);
    if (fog) {
        ApplyFog(false);
    }
    effects->EndSceneEffects();
    if (KvCamera* overlay = GetOverlayCamera()) {
        // From here on the overlay camera is in force, for the screen overlays and for the HUD
        // after them.
        overlay->ApplyToRenderer();
    }
    effects->DrawScreenOverlays(GetOverlayCamera());
    if (!noHud) {
        DrawHud();
    }
    if (glRenderer) {
        glRenderer->DrawOverdrawView(camera);
    }
}

// Draws the bare world as a complete frame of its own, with its own begin and end. Fog, effects
// and HUD are left out, and without a renderer or a world camera nothing is begun.
void OruDisplayMgr::RenderSceneOnly() {
    KvRenderer* renderer = GetRenderer();
    KvWorldCamera* camera = GetWorldCamera();
    if (!renderer || !camera) {
        return;
    }
    renderer->BeginFrame();
    renderer->BeginScene();
    if (gKvWorldScene) {
        gKvWorldScene->mFlags |= KvWorldScene::kDrawAllRooms;
    }
    renderer->Clear(0);
    PlaceWorldCamera();
    camera->UpdateTransform();
    camera->ApplyToRenderer();
    camera->VisibilityPass();
    camera->ResetSortedQueue();
    camera->Render();
    // What the last frame queued belongs to a frame with a HUD.
    gIKvFontMgr->DiscardText();
    camera->FlushSortedQueue();
    renderer->CheckFrame();
    renderer->EndFrame(nullptr, false);
}

// Carries the stored view over to the world camera. The camera must exist, which the callers
// check. Scene and room are set before the early return, so a camera without a position does not
// keep a room from an earlier scene.
void OruDisplayMgr::PlaceWorldCamera() {
    KvWorldCamera& camera = *GetWorldCamera();
    camera.mScene = gKvWorldScene;
    camera.mCurrentRoom = nullptr;
    if (!gKvWorldScene || mCameraView.mPositionCount == 0) {
        return;
    }
    // The handle is only trusted once it is found among the scene's own rooms.
    for (KvWorldRoom* room : gKvWorldScene->mRooms) {
        // Both sides are compared as the same base type, since a pointer to a base part may differ
        // in address from the room itself.
        if (static_cast<KvRenderRoom*>(room) == mCameraView.mRoom) {
            camera.mCurrentRoom = room;
            break;
        }
    }
    camera.mLocalPosition = mCameraView.mPosition;
    camera.mLocalRotation = KvMatrix33();
    camera.mLocalForward = mCameraView.mDirection;
    camera.mLocalUp = mCameraView.mUp;
    // The upper limit lies just below pi, where the tangent of half the angle grows without bound.
    // An angle outside the range leaves the camera's own.
    if (mCameraView.mFov > 0.0f && mCameraView.mFov < 3.1f) {
        camera.mFieldOfView = mCameraView.mFov;
    }
}

// Both values go together: the time makes the next look due, and the cleared mark makes its result
// count at once instead of being faded in.
void OruDisplayMgr::ForgetSunSample() {
    mSunSampleTime = kNoSunSample;
    mSunSampled = 0;
}

// The ray ends at a point far along the sun's direction. When the simulation's camera has a room,
// the ray starts from that camera and room; otherwise start and room are passed as null.
float OruDisplayMgr::MeasureSunOcclusion(const KvCamera& camera, const KvVector3& towardsSun) const {
    // The sun stands as far off as the view reaches, where the sky is drawn.
    const KvVector3 sun = camera.mWorldPosition + towardsSun * camera.mFarClip;
    SimCamera* view = gIOruSimulationMgr->GetSimCamera();
    KvSimRoom* room = view ? view->GetRoom() : nullptr;
    if (!room) {
        return gIOruSimulationMgr->GetOcclusion(sun, nullptr, nullptr, kSunOcclusionMask);
    }
    // Seen through a soldier's eyes the ray would start inside his own head, which hides every
    // sun there is: it starts just clear of it instead.
    const KvVector3 from = view->GetPosition() + towardsSun * kSunRayClearance;
    return gIOruSimulationMgr->GetOcclusion(sun, &from, room, kSunOcclusionMask);
}

// The scene must exist, as RenderFrame makes sure; a scene whose sky is of another class is left
// alone.
void OruDisplayMgr::UpdateSky(const KvCamera& camera) {
    auto* sky = dynamic_cast<KvSky*>(gKvWorldScene->mSky);
    if (!sky) {
        return;
    }
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // A ray through the scene is dear: the flare fades between looks instead.
    if (sky->mBody == KvSky::kSun && now - mSunSampleTime >= kSunSampleInterval) {
        mSunSampleTime = now;
        const float occlusion = MeasureSunOcclusion(camera, sky->mBodyDirection);
        // The second argument is 1 only for the first look after ForgetSunSample; later looks pass
        // 0, and the flare fades towards the new value.
        sky->SetSunOcclusion(occlusion, mSunSampled ? 0 : 1);
        mSunSampled = 1;
    }
    // The sky moves on in each frame, also in those without a look at the sun. Without a clock it
    // is given no time.
    sky->Update(gKvClock ? gKvClock->GetGameFrameTime() : 0.0f);
}

void OruDisplayMgr::DrawWorldScene() {
    KvWorldCamera* camera = GetWorldCamera();
    if (!gKvWorldScene || !camera || !GetRenderer()) {
        return;
    }
    camera->VisibilityPass();
    // The reach leaves the sky out: it sets any fog aside of its own accord.
    const KvFogSparedWithin fog(GetRenderer(), gKvWorldScene->GetDrawnReach(camera->mWorldPosition));
    camera->Render();
}

// Null and a batch already in the list are ignored, so a batch is not drawn twice in a frame. The
// list does not own its batches: one must be removed before it is destroyed, or the next frame
// would use a dead pointer.
void OruDisplayMgr::AddSceneBatch(KvRenderBatch* batch) {
    if (batch && std::find(mSceneBatches.begin(), mSceneBatches.end(), batch) == mSceneBatches.end()) {
        mSceneBatches.push_back(batch);
    }
}

// The remaining batches keep their order, which is the order they are drawn in. A batch that is
// not in the list changes nothing.
void OruDisplayMgr::RemoveSceneBatch(KvRenderBatch* batch) {
    mSceneBatches.erase(std::remove(mSceneBatches.begin(), mSceneBatches.end(), batch), mSceneBatches.end());
}

void OruDisplayMgr::ForEachTaggedNodeB(void* model, IKvNode* node) {
    PrepareNodeCallback callback = mPrepareNode;
    if (!node || !callback) {
        return;
    }
    // The children are gathered into a list of their own first, so the loop does not walk the
    // node's own list while the callback works on the tree.
    KvArray<IKvNode*> children;
    GetWorldInterface().GetNodeChildren(node, children);
    for (IKvNode* child : children) {
        callback(model, child);
    }
}

void OruDisplayMgr::ForEachTaggedNodeA(void* model, IKvNode* node, bool mapFlag, void* parent) {
    CreateNodeCallback callback = mCreateNode;
    if (!node || !callback) {
        return;
    }
    KvArray<IKvNode*> children;
    GetWorldInterface().GetNodeChildren(node, children);
    for (IKvNode* child : children) {
        callback(model, child, mapFlag, parent);
    }
}

void OruDisplayMgr::CreateMapObjects() {
    KvArray<IKvWorldInterface::MapModelNode> nodes;
    GetWorldInterface().GetMapModelNodes(nodes);
    for (const IKvWorldInterface::MapModelNode& entry : nodes) {
        // For each node the preparing callback runs before the creating one. Either may be
        // missing, and the other is still called.
        if (mPrepareNode) {
            mPrepareNode(entry.mRoomObject, entry.mNode);
        }
        if (mCreateNode) {
            mCreateNode(entry.mRoomObject, entry.mNode, true, nullptr);
        }
    }
}

// The outputs run top, left, right, bottom, unlike the rectangle of ProjectUnitBox, which starts
// with left. Without a map they are not written.
bool OruDisplayMgr::GetMapRect(float& top, float& left, float& right, float& bottom) const {
    if (!mMapOverlay) {
        return false;
    }
    top = mMapOverlay->GetTop();
    left = mMapOverlay->GetLeft();
    right = mMapOverlay->GetRight();
    bottom = mMapOverlay->GetBottom();
    return true;
}

void OruDisplayMgr::SetAnimationTime(IKvNode* node, float time) {
    if (node) {
        node->SetAnimationTime(time);
    }
}

// The incoming length is a lower limit: 1.5 passed in, with 2.0 for the node and 3.0 for a part
// below it, comes out as 3.0. A caller who wants the tree's length alone passes zero.
void OruDisplayMgr::GetTreeAnimationLength(IKvNode* node, float& length) {
    // A node that is no scene node may still know its own.
    if (node) {
        length = std::max(length, node->GetAnimationLength());
    }
    OruNodeServices::GetTreeAnimationLength(node, length);
}

void OruDisplayMgr::WriteNodeAnimationState(KvBinaryWriter& out, IKvNode* node) {
    OruNodeServices::WriteAnimationState(out, node);
}

void OruDisplayMgr::ReadNodeAnimationState(KvBinaryReader& in, IKvNode* node) {
    // The result is not passed on; a caller learns of damage from the reader, which is then in its
    // failed state.
    OruNodeServices::ReadAnimationState(in, node);
}

bool OruDisplayMgr::FindNamedPoint(IKvNode* node, const KvString& name, KvString& foundName,
                                   KvVector3& position, KvQuaternion& orientation, IKvNode*& owner,
                                   bool recurse) {
    return OruNodeServices::FindNamedPoint(node, name, foundName, position, orientation, owner, recurse);
}

void OruDisplayMgr::CollectLightNodes(IKvNode* node, const KvString& text, std::vector<IKvNode*>& out) {
    OruNodeServices::CollectLightNodes(node, text, out);
}

KvGeometryObject* OruDisplayMgr::GetNodeModel(IKvNode* node) {
    return OruNodeServices::GetNodeModel(node);
}
