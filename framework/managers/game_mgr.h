#pragma once

#include <cstdint>

#include "framework/managers/manager.h"
#include "framework/messages/message_ids.h"

class KvGameMessage;

// What the main routine and the framework ask of the game manager, whatever game it runs.
class IKvGameMgr {
public:
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void ShowShell() = 0;
    virtual void PostTimingReport() {}
    // This machine serves a game from now on, its players joining in the lobby; a dedicated server
    // plays none itself. Nothing before the game can serve.
    virtual void StartServer(bool dedicated) { (void)dedicated; }
    virtual KvManager* GetManager() = 0;
    // Creates every manager, initialises them in order, then the game manager itself; 0 or the
    // first failure's code.
    virtual int32_t Initialize(uint8_t gameId, uint32_t version, uint32_t secondVersion, const char* title,
                               int32_t creationArgument, const char* commandLine) = 0;
    virtual void StartGame() {}
    virtual int32_t InitializeManagers(uint8_t gameId, uint32_t version, uint32_t secondVersion,
                                       const char* title, const char* commandLine) {
        (void)gameId, (void)version, (void)secondVersion, (void)title, (void)commandLine;
        return 0;
    }
    virtual void CreateBaseManagers(const char* title) { (void)title; }
    virtual void CreateEngineManagers(int32_t creationArgument) { (void)creationArgument; }
    virtual void BetweenCreationAndInitialization() {}
    virtual void DeleteBaseManagers() {}
    virtual void DeleteEngineManagers() {}
    virtual void HandleResetMessage(KvGameMessage* message) = 0;
    virtual void HandleQuitRequest(KvGameMessage* message) = 0;

protected:
    ~IKvGameMgr() = default;
};

// The framework game manager: the root manager of the run, with the console, the shell and the
// reset that a server passes on to its clients.
class KvGameMgr : public IKvGameMgr, public KvManager {
public:
    static constexpr uint16_t kClassId = 23;

    KvGameMgr();
    ~KvGameMgr() override;

    void Pause() override { KvManager::Pause(); }
    void Resume() override { KvManager::Resume(); }
    void ShowShell() override;
    KvManager* GetManager() override { return this; }
    int32_t Initialize(uint8_t gameId, uint32_t version, uint32_t secondVersion, const char* title,
                       int32_t creationArgument, const char* commandLine) override;
    using KvManager::Initialize;
    void HandleResetMessage(KvGameMessage* message) override;
    void HandleQuitRequest(KvGameMessage* message) override;

    // Tells the clients (when this machine owns group 1) and resets every child.
    void Reset(uint8_t flag) override;
    int32_t RegisterBaseHandlers() override;
    const char* GetClassName() const override { return "Game"; }
    uint16_t GetClassId() const override { return kClassId; }
};

// Filled by the engine game manager's creator, cleared when it goes.
extern KvGameMgr* gKvGameMgr;
extern IKvGameMgr* gIKvGameMgr;

// The game states the game manager asks for.
inline constexpr uint32_t kGameState_Shell = 0x03010000;
inline constexpr uint32_t kGameState_MultiplayerSetup = 0x03010F00;
inline constexpr uint32_t kGameState_CommandLineMission = 0x06011A00;

// Addresses the message to the local player, posts it and drops the creator's reference.
void KvPostToLocalPlayer(KvGameMessage* message);
