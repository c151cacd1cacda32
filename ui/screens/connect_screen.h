#pragma once

#include <cstdint>

class KvGameMessage;

// The screen shown while a client joins a host. It draws nothing yet: what it does is start the
// attempt when the host given with "-client" has been selected (102), by asking for the joining
// state, in which the network manager makes the client connection; stop it again; and give up
// once an attempt has been shown for 300 seconds. The dialogs it opens come with the root
// container; until then they are missing, which skips their steps and keeps the rest.
class UIConnectScreen {
public:
    static constexpr uint16_t kUIType = 61;
    static constexpr uint32_t kConnectingState = 0x03031000u;
    static constexpr float kConnectTimeOutSeconds = 300.0f;

    UIConnectScreen() = default;
    ~UIConnectScreen();
    UIConnectScreen(const UIConnectScreen&) = delete;
    UIConnectScreen& operator=(const UIConnectScreen&) = delete;

    // Registers the handler of 102; the message manager owns it.
    void CreateGraphics();
    void ProcessMessage(KvGameMessage* message);
    void StartConnecting();
    // Back to single play and a fresh host search; only while connecting.
    void StopConnecting();
    // Shown while connecting, the wait starts again from the clock's real time.
    void SetVisible(bool show);
    bool IsVisible() const { return mVisible; }
    // Per frame while visible: the time-out check.
    void Draw();
    bool IsConnecting() const { return mConnecting != 0; }
    // The real time at which the wait last started or connecting last stopped.
    float GetConnectStartTime() const { return mConnectStartTime; }

private:
    bool mHandlerRegistered = false;
    bool mVisible = false;
    uint8_t mConnecting = 0;
    float mConnectStartTime = 0.0f;
};
