#include "ui/ui_mgr.h"

#include <cstring>
#include <string>

#include "ai/ai_fire_team.h"
#include "ai/oru_ai_mgr.h"
#include "display/oru_display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/text/str_mgr.h"
#include "framework/managers/effects_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "render/renderer/renderer.h"
#include "scene/objects/sub_mesh.h"
#include "sound/sound_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/font_mgr.h"
#include "ui/oru_ui_data_mgr.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/game_screen.h"

OruUIMgr* gOruUIMgr = nullptr;

OruUIMgr::OruUIMgr()
    : mConnectScreen(std::make_unique<UIConnectScreen>()), mClientJoin(std::make_unique<MPPCClientJoin>()),
      mGameScreen(std::make_unique<UIGameScreen>()), mOruRootContainer(std::make_unique<OruRootContainer>()) {
    mOruRootContainer->SetScreens(mConnectScreen.get(), mClientJoin.get());
}

OruUIMgr::~OruUIMgr() {
    // The screens' texts point at its fonts.
    mOruRootContainer.reset();
    mConnectScreen.reset();
    mClientJoin.reset();
    mGameScreen.reset();
    FontMgr::Destroy();
}

FontMgr* OruUIMgr::GetFontMgr() const {
    return &FontMgr::Instance();
}

int32_t OruUIMgr::Initialize(const char* title, bool flag) {
    (void)flag;
    if (gOruDisplayMgr) {
        if (int32_t code = gOruDisplayMgr->Initialize(title)) {
            return code;
        }
    }
    mEffectsMgr = KvEffectsMgr::GetInstance();
    if (int32_t code = mEffectsMgr->Initialize()) {
        KvLog("KvUIMgr::Initialize() : Could not initialize mEffectsMgr");
        return code;
    }
    KvManager* driven[] = {gOruSoundMgr, gOruUIDataMgr};
    for (KvManager* manager : driven) {
        if (manager) {
            if (int32_t code = manager->Initialize()) {
                return code;
            }
        }
    }
    const int32_t code = KvManager::Initialize();
    if (code != 0) {
        return code;
    }
    // The screens hear their messages from the start, before any of them is shown.
    mConnectScreen->CreateGraphics();
    mGameScreen->CreateGraphics();
    if (int32_t rootCode = mOruRootContainer->Initialize()) {
        KvLog("OruUIMgr::Initialize() : Could not initialize mOruRootContainer");
        return rootCode;
    }
    // The fonts come before the screens, whose texts take their fonts as they are read.
    FontMgr& fonts = FontMgr::Instance();
    fonts.Initialize(kTextGlyphs);
    KvFileName fontResource;
    fontResource.FindNamed(KvString(kFontResource));
    if (fontResource.IsFound()) {
        fonts.LoadGlyphSet(fontResource.Chars());
    }
    // A program titled "Vask" takes the file's palette and trackers without its screens.
    const bool skipTree = title && std::strcmp(title, "Vask") == 0;
    KvFileName layout;
    layout.FindNamed(KvString(kLayoutFile));
    if (layout.IsFound()) {
        mOruRootContainer->LoadFromFile(layout.Chars(), skipTree);
    } else {
        KvLog("ERROR: could not load ", kLayoutFile);
    }
    return 0;
}

void OruUIMgr::Update() {
    KvRenderer* renderer = gOruDisplayMgr ? gOruDisplayMgr->GetRenderer() : nullptr;
    if (gOruDisplayMgr) {
        gOruDisplayMgr->BeginFrame();
    }
    if (renderer) {
        renderer->BeginScene();
    }
    KvManager* driven[] = {gOruDisplayMgr, gOruEffectsMgr, gOruSoundMgr, gOruUIDataMgr};
    for (KvManager* manager : driven) {
        if (manager) {
            manager->Update();
        }
    }
    // The shell's screens are menus over an empty scene: in a mission the picture is the
    // soldier's view of the world, which they would cover.
    if (!KvIsInMission()) {
        mOruRootContainer->UpdateFrame();
    }
    // A hidden screen draws nothing.
    mConnectScreen->Draw();
    FontMgr::Instance().FlushText(nullptr);
    if (renderer) {
        renderer->CheckFrame();
    }
    if (gOruDisplayMgr) {
        gOruDisplayMgr->EndFrame();
    }
}

void OruUIMgr::HandleWindowEvent(const PlatEvent& event) {
    ++mWindowEventCount;
    mOruRootContainer->HandleWindowMessage(event);
}

// Text in a colour the palette lacks would be invisible: it shows white, as the UI's own does.
uint32_t OruUIMgr::GetPaletteColor(uint32_t reference) const {
    const UIColorPalette& palette = UIColorPalette::Instance();
    if (!palette.Resolves(reference)) {
        return 0xFFFFFFFFu;
    }
    KvColor color;
    return KvPackColor(palette.GetColor(color, reference));
}

bool OruUIMgr::IsRootChildVisible(const char* name) const {
    const KvComponent* child = mOruRootContainer && name ? mOruRootContainer->FindChildA(name) : nullptr;
    return child && (child->GetState() & KvComponent::kVisible) != 0;
}

// The effects manager hears the game's resets and its end through this manager.
int32_t OruUIMgr::AddChildren() {
    if (gOruEffectsMgr) {
        AddChild(gOruEffectsMgr);
    }
    return 0;
}

int32_t OruUIMgr::RegisterHandlers() {
    struct Binding {
        uint16_t mId;
        void (OruUIMgr::*mHandler)(KvGameMessage*);
    };
    static constexpr Binding kBindings[] = {
        {kMsgID_TeamEvent, &OruUIMgr::HandleTeamEvent},
        {kMsgID_OpenScreen, &OruUIMgr::HandleOpenScreen},
        {kMsgID_CloseScreen, &OruUIMgr::HandleCloseScreen},
        {kMsgID_CloseAllScreens, &OruUIMgr::HandleCloseAllScreens},
        {kMsgID_GameStateChanged, &OruUIMgr::HandleGameStateChange},
        {kMsgID_PlayerAdmitted, &OruUIMgr::HandleConnectionResult},
    };
    for (const Binding& binding : kBindings) {
        if (const int32_t code = RegisterHandler<OruUIMgr>(binding.mId, this, binding.mHandler, 0)) {
            return code;
        }
    }
    return 0;
}

void OruUIMgr::HandleTeamEvent(KvGameMessage* message) {
    mOruRootContainer->HandleTeamEvent(message);
}
