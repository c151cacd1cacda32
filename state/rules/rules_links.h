#pragma once

// What the rules manager asks of managers that sit above it (the script manager) or are built
// beside it (the state manager). Each fills its pointer when it is created; without one the
// rules manager answers as a machine outside any multiplayer game would.

// The state manager's part.
class IOruRulesStateLink {
public:
    // True while a mission is played (main game state 6).
    virtual bool IsMissionPlaying() const = 0;
    // The game mode (bits 16 to 23 of the game-state word): 1 alone, 2 hosting, 3 a client.
    // True in a multiplayer game (game mode 2 or 3).
    virtual bool IsMultiplayer() const = 0;
    virtual bool IsGameMode1() const = 0;
    virtual bool IsGameMode2() const = 0;
    // The game record's time limit, in seconds.
    virtual float GetGameTimeLimit() const = 0;

protected:
    ~IOruRulesStateLink() = default;
};

// The script manager's part.
class IOruRulesScriptLink {
public:
    // Runs once when the game time limit has expired.
    virtual void EndOfTime() = 0;

protected:
    ~IOruRulesScriptLink() = default;
};

extern IOruRulesStateLink* gOruRulesStateLink;
extern IOruRulesScriptLink* gOruRulesScriptLink;
