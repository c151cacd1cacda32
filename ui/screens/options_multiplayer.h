#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

class KvComponent;
class KvContainer;
class OruOptions;
class UIOptionsScreen;

// The "MULTIPLAYER" page of the options screen: the player's name, the hosting settings (game
// name, message of the day, remote access and its password, the join port behind "RESTART_BOX",
// the firewall, the preferred local address) and the ten chat macros, edited one at a time
// through "DIALOG_EDIT". Typed texts are kept to their lengths when committed; the port, the
// firewall and the address are only stored, for the next time the network reads them.
class UIOptionsMultiplayer {
public:
    static constexpr int32_t kPortLength = 4;
    static constexpr int32_t kPlayerNameLength = 15;
    static constexpr int32_t kServerNameLength = 20;
    static constexpr int32_t kMotdLength = 100;
    static constexpr int32_t kPasswordLength = 15;
    static constexpr int32_t kChatMacros = 10;
    // The first address choice: table 38's text for letting the network pick.
    static constexpr uint32_t kAnyAddressText = 0x026001F6;
    // The line of "DIALOG_EDIT" over a chat macro being typed, of table 44.
    static constexpr uint32_t kEditChatText = 0x02C00038;
    // Game name, message of the day and remote access, the fields of 231 the page changes.
    static constexpr uint32_t kGameInfoFields = 11;

    explicit UIOptionsMultiplayer(UIOptionsScreen& screen) : mScreen(screen) {}

    void FindControls();
    // The chat macros come from the live options, or are emptied while the screen resets.
    void Load(const OruOptions& edit, const OruOptions* live, bool resetting);
    // A chat line clicked becomes the one "EDIT_CHAT" and the dialog's "YES" change.
    void Handle(KvComponent& control, OruOptions& edit);
    void Commit(OruOptions& edit) const;

    // What a hosting machine tells its players about changed when these differ; the password is
    // compared but never sent.
    static bool GameInfoDiffers(const OruOptions& edit, const OruOptions& live);
    // 315 to the server: the player in `slot` is now called `name`.
    static void PostNameChange(int8_t slot, const KvString& name);
    // 231 to the group's members, from its owner only.
    static void PostGameInfo(const OruOptions& live);

    const std::vector<KvWString>& GetAddressChoices() const { return mAdapterTexts; }
    int32_t GetAddressIndex() const { return mAdapterIndex; }
    const KvComponent* GetSelectedChat() const { return mSelectedChat; }

private:
    void ShowAddress();
    void OpenChatEditor();
    KvComponent* ChatLine(int32_t i) const;
    KvComponent* TeamToggle(int32_t i) const;

    UIOptionsScreen& mScreen;
    KvContainer* mPage = nullptr;
    KvContainer* mChatBox = nullptr;
    KvContainer* mRestartBox = nullptr;
    KvComponent* mSelectedChat = nullptr;
    int32_t mChatFirst = -1;
    int32_t mTeamChatFirst = -1;
    std::vector<KvWString> mAdapterTexts;
    int32_t mAdapterIndex = 0;
};
