#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/root_container.h"

class KvGameMessage;
class MPPCClientJoin;
class UIConnectScreen;

// The game's root of the screens: every screen of "oru.res" is a named child. Until its own
// event handling opens them, it keeps the list of open screens by name, shows and hides the
// screens the game has, and opens the screens each phase of the game wants; screens not built yet
// stand in the list by name alone. It also turns a fire team's event (message 504) into a text
// line for the players of the team's side: the team's call sign and the event's text, the text
// found in the string tables under "TeamEvent" and the code. Only the server's events count.
class OruRootContainer : public KvRootContainer {
public:
    static constexpr int32_t kEventCodes = 22;
    static constexpr float kEventShownSeconds = 3.0f;

    // The screens it shows; the UI manager keeps them.
    void SetScreens(UIConnectScreen* connect, MPPCClientJoin* clientJoin) {
        mConnectScreen = connect;
        mClientJoin = clientJoin;
    }

    void OpenNamedScreen(const std::string& name);
    void CloseNamedScreen(const std::string& name);
    void CloseAllScreens();
    bool IsScreenOpen(const std::string& name) const;
    // Bottom first.
    const std::vector<std::string>& GetOpenScreens() const { return mOpen; }

    // 181 {KvUIStr opener, KvUIStr name, KvBool}, 182 {KvUIStr name} and 183.
    void HandleOpenScreen(KvGameMessage* message);
    void HandleCloseScreen(KvGameMessage* message);
    void HandleCloseAllScreens(KvGameMessage* message);
    // 39 {KvULong new, KvULong old}: the screens of the new phase, and the steps from loading to
    // the running mission.
    void HandleGameStateChange(KvGameMessage* message);
    // 98 {KvChar slot, KvInt result}: where the local player's join led.
    void HandleConnectionResult(KvGameMessage* message);
    void HandleTeamEvent(KvGameMessage* message);
    int32_t GetShownEventCount() const { return mShownEvents; }

private:
    void ShowNamedScreen(const std::string& name, bool show);

    std::vector<std::string> mOpen;
    UIConnectScreen* mConnectScreen = nullptr;
    MPPCClientJoin* mClientJoin = nullptr;
    int32_t mShownEvents = 0;
};
