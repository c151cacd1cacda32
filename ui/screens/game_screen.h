#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

class KvGameMessage;

// The screen of the running mission. It draws nothing yet: what it keeps is its "ACTION_INFO"
// line (505), the text, how long it shows and its caption, as the screen will draw them.
class UIGameScreen {
public:
    // An id that stands for the message's own text instead of a localised one.
    static constexpr uint32_t kOwnText = 0xFFFFFFFFu;

    struct ActionInfoLine {
        uint32_t mTextId = kOwnText;
        KvString mText{""};
        int32_t mMilliseconds = 0;
        bool mVisible = false;
        bool mHasCaption = false;
        uint32_t mCaptionId = kOwnText;
        KvString mCaption{""};
    };

    UIGameScreen() = default;
    ~UIGameScreen();
    UIGameScreen(const UIGameScreen&) = delete;
    UIGameScreen& operator=(const UIGameScreen&) = delete;

    // Registers the handler of 505; the message manager owns it.
    void CreateGraphics();
    void HandleActionInfo(KvGameMessage* message);
    const ActionInfoLine& GetActionInfo() const { return mActionInfo; }

private:
    bool mHandlerRegistered = false;
    ActionInfoLine mActionInfo;
};
