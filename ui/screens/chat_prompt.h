#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "ui/controls/chat_box.h"
#include "ui/framework/container.h"

class KvGameMessage;

// The one-line chat bar of multiplayer games (UI type 35, "CHATBAR"): the root shows it on the
// chat keys, told first whether it is for the team. The player types into "EDIT" under the prompt
// "PROMPT"; Enter sends the line as chat (89) and closes the bar, Escape closes it, and the arrow
// keys call back the lines sent before.
class UIChatPrompt : public KvContainer {
public:
    static constexpr uint16_t kUIType = 35;
    // The prompts of chat to everybody and to the team.
    static constexpr uint32_t kPromptText = 0x0260020Du;
    static constexpr uint32_t kTeamPromptText = 0x0260020Cu;
    // More lines than this, and the next one starts the history afresh.
    static constexpr int32_t kHistoryLimit = 25;
    // A line is as long as a chat line of the chat box may be.
    static constexpr int32_t kLineLimit = UIChatBox::kEditLimit;
    // Channel and kind of a line: to all, to the team, and from an observer.
    static constexpr int8_t kChannelAll = 0;
    static constexpr int8_t kChannelTeam = 1;
    static constexpr int8_t kChannelObserver = 3;
    static constexpr int8_t kKindAll = 1;
    static constexpr int8_t kKindTeam = 2;

    UIChatPrompt() = default;

    void CreateGraphics() override;
    void Draw() override;
    // Shown, it is centred across the display, its prompt says to whom, and it takes the typing.
    void SetVisible(bool show) override;
    void ProcessMessage(KvGameMessage* message) override;

    void SetTeamChat(bool team) { mTeamChat = team; }
    bool IsTeamChat() const { return mTeamChat; }

    void Send();
    void Close();
    void ShowHistory();

    int32_t GetHistoryCursor() const { return mHistoryCursor; }
    const std::vector<KvWString>& GetHistory() const { return mHistory; }

private:
    KvComponent* mEdit = nullptr;
    int32_t mHistoryCursor = 0;
    bool mTeamChat = false;
    std::vector<KvWString> mHistory;
    uint8_t mMissingLogged = 0;
};
