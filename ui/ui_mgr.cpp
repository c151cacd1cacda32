#include "ui/ui_mgr.h"

#include "display/display_mgr.h"
#include "effects/oru_effects_mgr.h"
#include "render/renderer/renderer.h"
#include "sound/sound_mgr.h"
#include "ui/fonts/font_mgr.h"
#include "ui/oru_ui_data_mgr.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/game_screen.h"

OruUIMgr* gOruUIMgr = nullptr;

OruUIMgr::OruUIMgr()
    : mConnectScreen(std::make_unique<UIConnectScreen>()), mGameScreen(std::make_unique<UIGameScreen>()),
      mFontMgr(std::make_unique<FontMgr>()) {}

OruUIMgr::~OruUIMgr() = default;

int32_t OruUIMgr::Initialize(const char* title, bool flag) {
    (void)flag;
    if (gOruDisplayMgr) {
        if (int32_t code = gOruDisplayMgr->Initialize(title)) {
            return code;
        }
    }
    KvManager* driven[] = {gOruEffectsMgr, gOruSoundMgr, gOruUIDataMgr};
    for (KvManager* manager : driven) {
        if (manager) {
            if (int32_t code = manager->Initialize()) {
                return code;
            }
        }
    }
    const int32_t code = KvManager::Initialize();
    // The screens hear their messages from the start, before any of them is shown.
    if (code == 0) {
        mConnectScreen->CreateGraphics();
        mGameScreen->CreateGraphics();
    }
    return code;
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
    // A hidden screen draws nothing.
    mConnectScreen->Draw();
    if (renderer) {
        renderer->CheckFrame();
    }
    if (gOruDisplayMgr) {
        gOruDisplayMgr->EndFrame();
    }
}

void OruUIMgr::HandleWindowEvent(const PlatEvent& event) {
    (void)event;
    ++mWindowEventCount;
}
