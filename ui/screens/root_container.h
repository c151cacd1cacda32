#pragma once

#include <cstdint>

#include "ui/framework/root_container.h"

class KvGameMessage;
class MPPCClientJoin;
class UIConnectScreen;

// The game's root of the screens: every screen of "oru.res" is a named child, opened and closed
// through the root's own open list. On top of it runs the game's screen flow: the screens each
// phase of the game wants, the outcome of a join, and a fire team's radio report turned into a
// text line for the players of the team's side. The connect and client-join screens are no
// children of the tree yet: their names show and hide them beside the list.
class OruRootContainer : public KvRootContainer {
public:
    static constexpr int32_t kEventCodes = 22;
    static constexpr float kEventShownSeconds = 3.0f;

    // The screens that stand beside the tree; the UI manager keeps them.
    void SetScreens(UIConnectScreen* connect, MPPCClientJoin* clientJoin) {
        mConnectScreen = connect;
        mClientJoin = clientJoin;
    }

    // The root's own, then 39, 98 and 504.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    // 181, 182 and 183 also reach the screens beside the tree; the rest is the root's.
    void ProcessMessage(KvGameMessage* message) override;

    // Posts 181 with the root as opener, or 182: the screen is open (or closed) when this returns.
    void OpenScreenByName(const char* name);
    void CloseScreenByName(const char* name);
    // In the open list, or a screen beside the tree that shows.
    bool IsScreenOpenA(const char* name) const;
    // Every screen closed, those beside the tree too.
    void CloseEveryScreen();

    // 39 {KvULong new, KvULong old}: the screens of the new phase, and the steps from loading to
    // the running mission.
    void HandleGameStateChange(KvGameMessage* message);
    // 98 {KvChar slot, KvInt result}: where the local player's join led.
    void HandleConnectionResult(KvGameMessage* message);
    void HandleTeamEvent(KvGameMessage* message);
    int32_t GetShownEventCount() const { return mShownEvents; }

private:
    // False for a name that is no screen beside the tree, or one the tree has itself.
    bool ShowBesideTree(const char16_t* name, bool show);

    UIConnectScreen* mConnectScreen = nullptr;
    MPPCClientJoin* mClientJoin = nullptr;
    int32_t mShownEvents = 0;
    uint8_t mFlowRegistered = 0;
};
