#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KvGameMessage;
class MPPCClientJoin;
class UIConnectScreen;

// The root of the screens: it keeps the list of open screens, shows and hides the screens the
// game has, and opens the screens each phase of the game wants. Screens not built yet stand in
// the list by name alone. It also turns a fire team's event (message 504) into a text line for
// the players of the team's side.
class OruRootContainer {
public:
    static constexpr int32_t kEventCodes = 22;
    static constexpr float kEventShownSeconds = 3.0f;

    // The screens it shows; the UI manager keeps them.
    void SetScreens(UIConnectScreen* connect, MPPCClientJoin* clientJoin) {
        mConnectScreen = connect;
        mClientJoin = clientJoin;
    }

    void OpenScreen(const std::string& name);
    void CloseScreen(const std::string& name);
    void CloseAllScreens();
    bool IsOpen(const std::string& name) const;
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
    void Show(const std::string& name, bool show);

    std::vector<std::string> mOpen;
    UIConnectScreen* mConnectScreen = nullptr;
    MPPCClientJoin* mClientJoin = nullptr;
    int32_t mShownEvents = 0;
};
