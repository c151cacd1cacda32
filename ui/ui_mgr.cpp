#include "ui/ui_mgr.h"

#include <cstring>
#include <string>

#include "ai/ai_fire_team.h"
#include "ai/oru_ai_mgr.h"
#include "display/display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/text/str_mgr.h"
#include "framework/managers/effects_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "render/renderer/renderer.h"
#include "sound/sound_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/framework/font_mgr.h"
#include "ui/oru_ui_data_mgr.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/game_screen.h"

OruUIMgr* gOruUIMgr = nullptr;

OruUIMgr::OruUIMgr()
    : mConnectScreen(std::make_unique<UIConnectScreen>()), mGameScreen(std::make_unique<UIGameScreen>()),
      mOruRootContainer(std::make_unique<OruRootContainer>()) {}

OruUIMgr::~OruUIMgr() {
    // The screens' texts point at its fonts.
    mConnectScreen.reset();
    mGameScreen.reset();
    mOruRootContainer.reset();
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
    mOruRootContainer->UpdateFrame();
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

// The effects manager hears the game's resets and its end through this manager.
int32_t OruUIMgr::AddChildren() {
    if (gOruEffectsMgr) {
        AddChild(gOruEffectsMgr);
    }
    return 0;
}

int32_t OruUIMgr::RegisterHandlers() {
    return RegisterHandler<OruUIMgr>(kMsgID_TeamEvent, this, &OruUIMgr::HandleTeamEvent, 0);
}

void OruUIMgr::HandleTeamEvent(KvGameMessage* message) {
    mOruRootContainer->HandleTeamEvent(message);
}

void OruRootContainer::HandleTeamEvent(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvInt, kClassId_KvInt, kClassId_KvInt, kClassId_KvInt},
                     "OruRootContainer::HandleTeamEvent")) {
        return;
    }
    const int32_t company = message->GetParam(0)->GetInt();
    const int32_t platoon = message->GetParam(1)->GetInt();
    const int32_t team = message->GetParam(2)->GetInt();
    const int32_t code = message->GetParam(3)->GetInt();
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1)) {
        KvLog("OruRootContainer::HandleTeamEvent: event ", code, " from system ID ",
              static_cast<int32_t>(message->GetSender()), " refused, only the server reports team events");
        return;
    }
    if (code < 0 || code >= kEventCodes) {
        KvLog("OruRootContainer::HandleTeamEvent: event code ", code, " has no text; nothing shown");
        return;
    }
    const AIFireTeam* fireTeam = gOruAIMgr ? gOruAIMgr->GetFireTeamAI(company, platoon, team) : nullptr;
    if (!fireTeam) {
        KvLog("OruRootContainer::HandleTeamEvent: event ", code, " of fire team ", company, " ", platoon, " ",
              team, ", which does not exist; nothing shown");
        return;
    }
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->FindKey(text, ("TeamEvent" + std::to_string(code)).c_str());
    }
    const KvString eventText = text.ToKvString();
    std::string line = fireTeam->mName.Chars() ? fireTeam->mName.Chars() : "";
    line += ": ";
    line += eventText.Chars() ? eventText.Chars() : "";
    KvGameMessage* status = KvGameMessage::Create(kMsgID_StatusLine);
    status->AddUInt(0xFFFFFFFFu);
    status->AddStr(line.c_str());
    status->AddFloat(kEventShownSeconds);
    status->AddBool(false);
    status->AddBool(false);
    status->SetRecipients(gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(company, 1) : 0);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, status, 0);
    }
    status->RemoveRef();
    ++mShownEvents;
}
