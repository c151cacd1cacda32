/*
 * Starts the managers the interface depends on, and keeps the recent message lines and the cursor
 * position. Initialize runs one manager after another and hands back the first non-zero code.
 * RegisterBaseHandlers then routes three message ids into AddMessageLine, which checks a message,
 * puts it at index 0 of a fixed array and passes a coloured copy to the HUD. The line getters read
 * that same array, so what they return changes with each message accepted. Text look-ups go to the
 * string manager and give empty text when there is none.
 */
#include "ui/managers/ui_mgr.h"

#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/effects_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "sound/sound_mgr.h"
#include "state/default_state_mgr.h"
#include "ui/framework/component.h"
#include "ui/framework/font_mgr.h"
#include "ui/managers/oru_ui_data_mgr.h"

namespace {

// The class id is compared before GetChar is called, so a parameter of another type is refused
// rather than misread. On false, value keeps what the caller put there.
bool UICharParam(const KvGameMessage* message, int32_t i, int8_t* value) {
    const KvObject* param = message ? message->GetParam(i) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvChar) {
        return false;
    }
    *value = param->GetChar();
    return true;
}

} // namespace

KvUIMgr::~KvUIMgr() {
    ClearMessageLines();
}

// Zero means success throughout. An early return leaves the managers already started as they are;
// nothing here shuts them down again.
int32_t KvUIMgr::Initialize(const char* title, bool flag) {
    (void)flag;
    if (gOruDisplayMgr) {
        if (int32_t code = gOruDisplayMgr->Initialize(title)) {
            KvLog("KvUIMgr::Initialize() : Could not initialize mDisplayMgr");
            return code;
        }
    }
    mEffectsMgr = KvEffectsMgr::GetInstance();
    if (int32_t code = mEffectsMgr->Initialize()) {
        KvLog("KvUIMgr::Initialize() : Could not initialize mEffectsMgr");
        return code;
    }
    if (int32_t code = FontMgr::Instance().Initialize(kTextGlyphs)) {
        KvLog("KvUIMgr::Initialize() : Could not initialize mFontMgr");
        return code;
    }
    // A manager that fails stops the start-up; those after it are not touched.
    const struct {
        KvManager* mManager;
        const char* mName;
    } driven[] = {{gOruSoundMgr, "mSoundMgr"}, {gOruUIDataMgr, "mUIDataMgr"}};
    // A null manager is skipped and does not count as a failure.
    for (const auto& step : driven) {
        if (step.mManager) {
            if (int32_t code = step.mManager->Initialize()) {
                KvLog("KvUIMgr::Initialize() : Could not initialize ", step.mName);
                return code;
            }
        }
    }
    // The base class comes after the driven managers, so its steps and OnInitialized run only once
    // all of those have returned 0.
    if (const int32_t code = KvManager::Initialize()) {
        return code;
    }
    OnInitialized();
    return 0;
}

int32_t KvUIMgr::RegisterBaseHandlers() {
    int32_t code = KvManager::RegisterBaseHandlers();
    // Once a code is non-zero, the remaining ids are passed over and that code is returned.
    for (const uint16_t id : {kMsgID_LocalChatLine, kMsgID_ChatLine, kMsgID_HudText}) {
        if (code == 0) {
            code = RegisterHandler<KvUIMgr>(id, this, &KvUIMgr::AddMessageLine, 0);
        }
    }
    return code;
}

KvWString& KvUIMgr::GetStringByKey(KvWString& out, const char* key) const {
    if (const KvStrMgr* strings = GetStrMgr()) {
        return strings->FindKey(out, key);
    }
    // Clears whatever the caller's string held, so old text is not taken for the result.
    out = KvWString();
    return out;
}

KvWString& KvUIMgr::GetString(KvWString& out, uint32_t id) const {
    if (const KvStrMgr* strings = GetStrMgr()) {
        return strings->GetString(out, id);
    }
    out = KvWString();
    return out;
}

KvWString KvUIMgr::LookUpText(const KvString& key) const {
    KvWString text;
    return GetStringByKey(text, key.Chars() ? key.Chars() : "");
}

void KvUIMgr::SetCursorPosition(int32_t x, int32_t y) {
    mCursorX = x;
    mCursorY = y;
    KvGameMessage* moved = KvGameMessage::Create(kMsgID_CursorMoved);
    moved->AddLong(x);
    moved->AddLong(y);
    moved->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(moved, 0);
    }
    // Gives up the reference held since Create, whether or not the message was posted.
    moved->RemoveRef();
}

void KvUIMgr::AddMessageLine(KvGameMessage* message) {
    int8_t slot = -1;
    int8_t group = 0;
    int8_t kind = 0;
    const char16_t* units = nullptr;
    // All four parameters are read before the array is touched, so a malformed message pushes no
    // older line out.
    if (!UICharParam(message, 0, &slot) || !UICharParam(message, 1, &group) ||
        !KvUIStrParam(message, 2, &units) || !UICharParam(message, 3, &kind)) {
        KvLog("KvUIMgr::AddMessageLine: message ", message ? message->GetId() : 0,
              " without its slot, group, text and kind; nothing shown");
        return;
    }
    // Runs from the end down so each line is copied before it is overwritten; the one at index 19
    // drops out.
    for (int32_t i = kMessageLines - 1; i > 0; --i) {
        mMessageLines[i] = mMessageLines[i - 1];
    }
    MessageLine& line = mMessageLines[0];
    line = MessageLine();
    line.mSenderSlot = slot;
    line.mGroup = static_cast<uint8_t>(group);
    line.mKind = static_cast<uint8_t>(kind);
    // The whole text, however long a peer made it: the HUD wraps what it shows.
    line.mHasText = units != nullptr;
    line.mText = KvWString(KvWString::KvWStringUnits(units ? units : u""));
    KvString name;
    if (slot == KvLocalPlayerSlot()) {
        if (const OruOptions* options = gIOruStateMgr->GetOruOptions()) {
            options->GetPlayerName(name);
        }
    } else if (!gIOruNetworkMgr->GetSlotUserName(slot, name)) {
        name = KvString("");
    }
    line.mSenderName = KvWString(name.Chars() ? name.Chars() : "");
    KvWString shown;
    // Kind 0 goes to the HUD without a name in front, though mSenderName is filled for it too.
    if (line.mKind != 0) {
        KvString user;
        if (!gIOruNetworkMgr->GetSlotUserName(slot, user)) {
            user = KvString("<ERROR>");
        }
        shown = KvWString(user.Chars() ? user.Chars() : "");
        shown += KvWString(": ");
        // Changes the stored line as well as the colour: kind 1 from this slot becomes 3 and is
        // drawn with mMessageColors[2], while from other slots it stays 1 and gets
        // mMessageColors[3].
        if (slot == KvGroupOwner(3) && line.mKind == 1) {
            line.mKind = 3;
        }
    }
    shown += line.mText;
    gIOruDisplayMgr->AddHudMessage(shown, GetMessageColor(line.mKind));
}

void KvUIMgr::ClearMessageLines() {
    for (MessageLine& line : mMessageLines) {
        line = MessageLine();
    }
}

int32_t KvUIMgr::GetMessageLineCount() const {
    int32_t count = 0;
    for (const MessageLine& line : mMessageLines) {
        count += line.IsShown() ? 1 : 0;
    }
    return count;
}

// The pointer is to a place in the array, not to a message: after the next accepted message, index
// 0 holds the newer line.
const KvUIMgr::MessageLine* KvUIMgr::GetMessageLine(int32_t index) const {
    return index >= 0 && index < kMessageLines ? &mMessageLines[index] : nullptr;
}

// Kinds are not indexes into the colours: kind 2 takes entry 1, and kind 1 falls to the default,
// entry 3.
const KvColor& KvUIMgr::GetMessageColor(int32_t kind) const {
    switch (kind) {
    case 0:
        return mMessageColors[0];
    case 2:
        return mMessageColors[1];
    case 3:
        return mMessageColors[2];
    default:
        return mMessageColors[3];
    }
}
