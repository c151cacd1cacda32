#pragma once

#include <cstdint>

// The screen that shows the server's state and players. It draws nothing yet: what it does is
// the dedicated server's start-up the first time it is shown under "-autoserve", once per game:
// the server script is loaded (the one named with "-serverscript", else "current.but", else
// "default.ass") and advanced, which applies its options and locks its first mission; then the
// server says in the log where it listens and which mission it runs.
class MPPCClientJoin {
public:
    static constexpr uint16_t kUIType = 59;

    void SetVisible(bool show);
    bool IsVisible() const { return mVisible; }
    bool HasStartedServer() const { return mServerStarted; }

private:
    void StartDedicatedServer();

    bool mVisible = false;
    bool mServerStarted = false;
};
