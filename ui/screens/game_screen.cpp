/*
 * Turns status-line messages into the one action line the screen keeps. CreateGraphics registers
 * the handler, HandleActionInfo checks a message's parameters before reading them, and the
 * destructor unregisters, since the handler points back at this object.
 */
#include "ui/screens/game_screen.h"

#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"

UIGameScreen::~UIGameScreen() {
    if (mHandlerRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_StatusLine, this);
    }
}

void UIGameScreen::CreateGraphics() {
    // A repeated call does not register twice. Without a manager the flag stays false, so a later
    // call can still register.
    if (mHandlerRegistered || !gKvGameMessageMgr) {
        return;
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_StatusLine, new KvGameMessageHandler<UIGameScreen>(this, &UIGameScreen::HandleActionInfo), 0,
        1);
    mHandlerRegistered = true;
}

void UIGameScreen::HandleActionInfo(KvGameMessage* message) {
    static const char* const kOrigin = "UIGameScreen::HandleActionInfo";
    if (!KvHasParams(message,
                     {kClassId_KvUInt, kClassId_KvStr, kClassId_KvFloat, kClassId_KvBool, kClassId_KvBool},
                     kOrigin)) {
        return;
    }
    // The first check makes index 4 readable; indexes 5 and 6 exist only once the longer list has
    // been checked too.
    const bool caption = message->GetParam(4)->GetBool();
    if (caption && !KvHasParams(message,
                                {kClassId_KvUInt, kClassId_KvStr, kClassId_KvFloat, kClassId_KvBool,
                                 kClassId_KvBool, kClassId_KvUInt, kClassId_KvStr},
                                kOrigin)) {
        return;
    }
    ActionInfoLine line;
    line.mTextId = message->GetParam(0)->GetUInt();
    const char* text = message->GetParam(1)->GetStr();
    line.mText = KvString(text ? text : "");
    const float seconds = message->GetParam(2)->GetFloat();
    // A time of no length, or one that is no number, hides the line; a day is the longest.
    line.mVisible = seconds > 0.0f;
    // 2.5 seconds gives 2500. The limit is applied before the cast because converting a float
    // beyond the int32_t range is undefined.
    line.mMilliseconds = !line.mVisible        ? 0
                         : seconds >= 86400.0f ? 86400000
                                               : static_cast<int32_t>(seconds * 1000.0f);
    line.mHasCaption = caption;
    if (caption) {
        line.mCaptionId = message->GetParam(5)->GetUInt();
        const char* captionText = message->GetParam(6)->GetStr();
        line.mCaption = KvString(captionText ? captionText : "");
    }
    // Stored whole and last: a dropped message leaves the old line, and one without a caption
    // clears the previous caption.
    mActionInfo = line;
}
