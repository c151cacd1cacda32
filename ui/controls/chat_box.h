#pragma once

#include <array>
#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"
#include "ui/framework/framed_container.h"

class UITextBox;

// The chat area of the multiplayer screens (UI type 21): the newest entries of the UI manager's
// message list on up to six lines "CHAT_TEXT0" to "CHAT_TEXT5", newest at the bottom, scrolled
// back by "PREV" and forward by "NEXT", and what the player types into "EDIT" sent as a chat
// line. The lines are rebuilt at most once a frame, when a line arrived or the screen came back.
class UIChatBox : public UIFramedContainer {
public:
    static constexpr int32_t kMaxLines = 6;
    static constexpr int32_t kEditLimit = 125;
    // However long a peer made a line, an entry takes at most this many lines of the box, and
    // only this many units of it are wrapped.
    static constexpr int32_t kEntryLineBudget = 3;
    static constexpr int32_t kEntryUnitBudget = 4 * kEditLimit;
    // The recipient group and role whose members send with the team code.
    static constexpr uint8_t kTeamGroup = 5;
    static constexpr uint8_t kTeamRole = 3;
    static constexpr int8_t kTeamCode = 3;
    static constexpr int8_t kPlayerKind = 1;

    UIChatBox();
    // The chat line handlers go with the box.
    ~UIChatBox() override;

    void CreateGraphics() override;
    void PreDraw() override;
    // Showing only asks for the lines to be rebuilt: the box shows and hides with its screen.
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;

    void RefreshLines();
    void UpdateScrollButtons();
    // The typed entry, when there is one, as a chat line from the local player; the field is
    // emptied.
    void SendTyped();

    int32_t GetScroll() const { return mScroll; }
    int32_t GetLineCount() const { return mLineCount; }
    int32_t GetExtraLines() const { return mExtraLines; }
    bool IsRefreshPending() const { return mRefreshPending != 0; }
    UITextBox* GetLine(int32_t i) const {
        return i >= 0 && i < kMaxLines ? mLines[static_cast<size_t>(i)] : nullptr;
    }
    const KvColor& GetDefaultColor() const { return mDefaultColor; }

    // The chat line handlers, once, whether the box is initialised or its graphics made first.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

private:
    // The entry's display text spread over `k` positions ending at line p.
    void SpreadEntry(int32_t p, int32_t k, const KvColor& color);

    int32_t mScroll = 0;
    KvComponent* mEdit = nullptr;
    KvComponent* mPrevious = nullptr;
    KvComponent* mNext = nullptr;
    int32_t mExtraLines = 0;
    uint8_t mRefreshPending = 0;
    std::array<UITextBox*, kMaxLines> mLines{};
    int32_t mLineCount = -1;
    KvColor mDefaultColor;
    uint8_t mHandlersRegistered = 0;
};
