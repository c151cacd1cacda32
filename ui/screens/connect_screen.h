#pragma once

#include <cstdint>

class KvGameMessage;

// The screen shown while a client joins a host. It draws nothing yet: what it does is start the
// attempt when the host given with "-client" has been selected (102), by asking for the joining
// state, in which the network manager makes the client connection; and stop it again.
class UIConnectScreen {
public:
    static constexpr uint16_t kUIType = 61;
    static constexpr uint32_t kConnectingState = 0x03031000u;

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
    bool IsConnecting() const { return mConnecting != 0; }
    // The real time at which connecting last stopped.
    float GetConnectStartTime() const { return mConnectStartTime; }

private:
    bool mHandlerRegistered = false;
    uint8_t mConnecting = 0;
    float mConnectStartTime = 0.0f;
};
