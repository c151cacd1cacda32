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
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "render/renderer/renderer.h"
#include "scene/objects/sub_mesh.h"
#include "sound/sound_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component.h"
#include "ui/framework/font_mgr.h"
#include "ui/oru_ui_data_mgr.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/game_screen.h"

OruUIMgr* gOruUIMgr = nullptr;

namespace {

// The mouse arrow: its picture on one quad, placed at the pointer rather than laid out.
class OruCursorArrow : public KvComponent {
public:
    OruCursorArrow() {
        SetName(KvWString("CURSOR"));
        SetStateWord(kDefaultState);
        SetSize(OruUIMgr::kCursorSide, OruUIMgr::kCursorSide);
        SetTextureName(KvWString(OruUIMgr::kCursorTexture));
        SetTextureSize(static_cast<float>(OruUIMgr::kCursorSide), static_cast<float>(OruUIMgr::kCursorSide));
        SetHasMesh(true);
    }
    void PlaceAt(const OruUIMgr::CursorSpan& span) { mSpan = span; }
    void UpdateGraphics() override {
        if (GetMesh()) {
            SetQuad({mSpan.mLeft, mSpan.mTop, mSpan.mRight, mSpan.mBottom}, {0.0f, 0.0f, 1.0f, 1.0f}, 0, 0,
                    KvColor(1.0f, 1.0f, 1.0f, 1.0f));
            GetMesh()->mGeometryDirty = 1;
        }
    }

private:
    OruUIMgr::CursorSpan mSpan{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace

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
    CreateCursor();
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
    const OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
    if (!KvIsInMission() && IsCursorVisible() && (!options || options->mUseMouseInput)) {
        DrawCursor();
    }
    if (renderer) {
        renderer->CheckFrame();
    }
    if (gOruDisplayMgr) {
        gOruDisplayMgr->EndFrame();
    }
}

void OruUIMgr::CreateCursor() {
    mCursor = std::make_unique<OruCursorArrow>();
    mCursor->CreateGraphics();
}

// The arrow's top-left texel lies on the pointer's pixel. OpenGL samples each pixel at its centre,
// so the square starts on the pixel's corner: half a pixel further up and left would sample each
// texel's edge and show the picture a texel off, its point lost.
OruUIMgr::CursorSpan OruUIMgr::ComputeCursorSpan(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const float left = static_cast<float>(x) / w;
    const float top = static_cast<float>(y) / h;
    return {left, top, left + static_cast<float>(kCursorSide) / w, top + static_cast<float>(kCursorSide) / h};
}

void OruUIMgr::DrawCursor() {
    if (KvHasCommandLineFlag(kStateFlag_AutoServe) || !mCursor || !gKvRenderer) {
        return;
    }
    auto& arrow = static_cast<OruCursorArrow&>(*mCursor);
    arrow.PlaceAt(ComputeCursorSpan(mCursorX, mCursorY, static_cast<int32_t>(gKvRenderer->GetWidth()),
                                    static_cast<int32_t>(gKvRenderer->GetHeight())));
    arrow.Draw();
}

void OruUIMgr::SetCursorPosition(int32_t x, int32_t y) {
    mCursorX = x;
    mCursorY = y;
    KvGameMessage* moved = KvGameMessage::Create(kMsgID_CursorMoved);
    moved->AddLong(x);
    moved->AddLong(y);
    moved->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(moved, 0);
    }
    moved->RemoveRef();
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
