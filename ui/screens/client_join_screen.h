#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "ui/screens/ui_screen.h"

class KvGameMessage;
class UISelector;

// The screen of the server's state and players (UI type 59, "CLIENT_JOIN"): one row of server
// information, the message of the day, the mission, the game type, the elapsed and remaining
// time, the assigned and unassigned players and a chat box, rebuilt from the game record when
// shown and every 2 seconds while shown. A client lands here when it joins a game in play; a
// dedicated server shows it on its own window, and the first time it is shown there it runs the
// server's start-up: the server script (the one named with "-serverscript", else "current.but",
// else "default.ass") is loaded and advanced, which applies its options and locks its first
// mission. "EDITSERVER" lets the server's own window at the lobby settings.
class MPPCClientJoin : public UIScreen {
public:
    static constexpr uint16_t kUIType = 59;
    static constexpr float kRefreshSeconds = 2.0f;
    static constexpr int32_t kModTextLength = 16;
    // What a peer's texts are cut to before they are shown.
    static constexpr int32_t kServerNameLength = 32;
    static constexpr int32_t kMessageOfTheDayLength = 128;
    static constexpr int32_t kPlayerNameLength = 15;
    static constexpr int32_t kModListLength = 256;
    // The server phase whose elapsed time counts from the phase before it, and the phase whose
    // time runs out.
    static constexpr int32_t kPhaseRestarted = 3;
    static constexpr int32_t kPhasePlaying = 4;

    ~MPPCClientJoin() override;

    void CreateGraphics() override;
    // The timed refresh, while shown.
    void Draw() override;
    void SetVisible(bool show) override;
    // Leave: back to "MULTI_SETUP" and single play; nothing on a dedicated server.
    void Back() override;
    void ProcessMessage(KvGameMessage* message) override;
    // 300 and 302.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    void Refresh();
    void RefreshServerInfo();
    void RefreshPlayerLists();
    // 300 {KvChar slot}: the server gave server access to that player.
    void HandleGiveServerAccess(KvGameMessage* message);
    // 302 {KvChar slot}: that player's server access ended.
    void HandleTakeServerAccess(KvGameMessage* message);

    // "%d:%02d:%02d" with hours, else "%02d:%02d".
    static KvWString FormatTime(int32_t seconds);
    // The mods of a list of "\mods\<name>;" folders, joined by ", " and cut to 16 characters.
    static KvWString ModText(const KvString& list);
    // A peer's 8-bit text, widened and cut to the length of its field.
    static KvWString PeerText(const KvString& text, int32_t length);
    // The server's start-up from its scripts: the one named with "-serverscript", else
    // "current.but", loaded and advanced, and "default.ass" after it while no mission is loaded.
    // The screens that start a server from the command line run it once.
    static void RunServerScripts();

    bool HasStartedServer() const { return mServerStarted != 0; }
    float GetRefreshTimer() const { return mRefreshTimer; }
    int32_t GetElapsedBase() const { return mElapsedBase; }
    UISelector* GetAssignedList() const { return mAssigned; }
    UISelector* GetUnassignedList() const { return mUnassigned; }

private:
    void StartDedicatedServer();

    float mRefreshTimer = 0.0f;
    int32_t mElapsedBase = 0;
    int32_t mPreviousPhase = 0;
    UISelector* mAssigned = nullptr;
    UISelector* mUnassigned = nullptr;
    KvContainer* mServerInfo = nullptr;
    KvComponent* mNameColumn = nullptr;
    KvComponent* mPingColumn = nullptr;
    KvComponent* mModeColumn = nullptr;
    KvComponent* mPlayersColumn = nullptr;
    KvComponent* mStatusColumn = nullptr;
    KvComponent* mModColumn = nullptr;
    // Once per loaded interface, which the program loads once: a second game in one test process
    // starts its own server.
    uint8_t mServerStarted = 0;
    uint8_t mRegistered = 0;
};
