#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TsFakeTimeSource;

// The real managers of a dedicated server with a two-slot lobby, started afresh in an empty
// folder of their own (in /dev/shm when there is one), as the game tests start them: what a peer's message or
// a typed console line reaches in the running game. Time moves only by frames. The folder and everything the
// game wrote there go with the object.
class FzGame {
public:
    FzGame();
    ~FzGame();
    FzGame(const FzGame&) = delete;
    FzGame& operator=(const FzGame&) = delete;

    // False when start-up failed; the game is still shut down properly.
    bool IsStarted() const { return mStarted; }
    // One frame, 50 ms after the last.
    void Frame();
    // Time passing between two frames, as a stalled peer sees it.
    void Wait(uint64_t ms);

private:
    std::unique_ptr<TsFakeTimeSource> mClock;
    std::string mFolder;
    std::string mStartFolder;
    bool mStarted = false;
};
