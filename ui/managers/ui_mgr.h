#pragma once

#include <cstdint>

#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/manager.h"

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"

class IKvEffectsMgr;
class KvGameMessage;

// The framework half of the UI manager: it brings up the managers the interface drives, keeps the
// game's on-screen message lines with their colours, the cursor's place and whether it shows, and
// hands string look-ups to the string manager. The game's UI manager derives from it.
class KvUIMgr : public KvManager, public OruDefaultUIMgr {
public:
    // Glyphs one flush of the font manager draws, beside its own slack.
    static constexpr int32_t kTextGlyphs = 1024;

    // The on-screen messages: chat and server lines, newest first.
    static constexpr int32_t kMessageLines = 20;
    struct MessageLine {
        int8_t mSenderSlot = -1;
        KvWString mText;
        uint8_t mGroup = 0xFF;
        uint8_t mKind = 0xFF;
        KvWString mSenderName;
        bool mHasText = false;
        bool IsShown() const { return mGroup != 0xFF && mSenderSlot != -1 && mHasText; }
    };

    KvUIMgr() = default;
    ~KvUIMgr() override;

    KvManager* AsManager() { return this; }
    // The manager's own steps, then the display manager (which opens the game window), the
    // effects, font, sound and UI data managers in that order; the first failing code is returned
    // with its line and those after it are not touched. Then OnInitialized.
    int32_t Initialize(const char* title, bool flag);
    using KvManager::Initialize;
    // The last step of a successful Initialize.
    virtual void OnInitialized() {}
    const char* GetClassName() const override { return "UI"; }
    // No class id of its own yet: it is never written as an object.
    uint16_t GetClassId() const override { return 0; }
    // 89, 90 and 103 fill the lines, 125 clears them.
    int32_t RegisterBaseHandlers() override;
    void OnMessage125(KvGameMessage*) override { ClearMessageLines(); }

    // The string manager's texts: by key, and by table id. Empty without a string manager.
    KvWString& GetStringByKey(KvWString& out, const char* key) const;
    KvWString& GetString(KvWString& out, uint32_t id) const;
    KvWString LookUpText(const KvString& key) const override;

    // Whether the mouse cursor is to be shown over the screens; the new value is returned.
    uint8_t SetCursorVisible(uint8_t on) { return mCursorVisible = on; }
    bool IsCursorVisible() const { return mCursorVisible != 0; }
    // The pointer moved: kept for the arrow, and told to the screens (168) so the control under
    // it lights up.
    void SetCursorPosition(int32_t x, int32_t y);
    int32_t GetCursorX() const { return mCursorX; }
    int32_t GetCursorY() const { return mCursorY; }

    // 89, 90 and 103 {KvChar slot, KvChar group, KvUIStr text, KvChar kind}: a line at the top and
    // the HUD shows it, coloured by its kind.
    virtual void AddMessageLine(KvGameMessage* message);
    void ClearMessageLines();
    int32_t GetMessageLineCount() const;
    // Null at 20 and beyond.
    const MessageLine* GetMessageLine(int32_t index) const;
    const KvColor& GetMessageColor(int32_t kind) const;

protected:
    IKvEffectsMgr* mEffectsMgr = nullptr;
    MessageLine mMessageLines[kMessageLines];
    // Kinds 0, 2 and 3, then kind 1 and every other.
    KvColor mMessageColors[4] = {KvColor(1.0f, 0.0f, 0.0f, 1.0f), KvColor(0.0f, 1.0f, 0.0f, 1.0f),
                                 KvColor(0.0f, 0.0f, 1.0f, 1.0f), KvColor(1.0f, 1.0f, 0.0f, 1.0f)};
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    uint8_t mCursorVisible = 0;
};
