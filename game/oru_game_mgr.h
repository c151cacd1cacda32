#pragma once

#include <cstdint>
#include <memory>

#include "foundation/system/perf_timer_set.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/game_mgr.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvClock;
class KvGameInfoMgr;
class KvObjectFactory;
class OruAIMgr;
class OruDataMgr;
class OruDisplayMgr;
class OruEffectsMgr;
class OruFileUtils;
class OruInputMgr;
class OruMessageMgr;
class OruNetworkMgr;
class OruObjectMgr;
class OruRulesMgr;
class OruScriptMgr;
class OruSimDataMgr;
class OruSimulationMgr;
class OruSoundMgr;
class OruStateMgr;
class OruUIDataMgr;
class OruUIMgr;

// The engine game manager: knows every manager of the game, creates and initialises them in
// their fixed orders, updates its children once a frame in the frame order, chooses the first
// screen, answers quit and quit-to-menu, writes the game-wide save section and takes it all
// down again at the end.
class OruGameMgr : public KvGameMgr {
public:
    // Every manager the game manager made, in the order it made them; they go in reverse. An
    // engine manager already in its place before start-up (a test's) is kept instead of a new
    // one.
    struct Managers {
        std::unique_ptr<KvClock> mClock;
        std::unique_ptr<OruMessageMgr> mMessageMgr;
        std::unique_ptr<OruStateMgr> mStateMgr;
        std::unique_ptr<OruRulesMgr> mRulesMgr;
        std::unique_ptr<OruFileUtils> mFileUtils;
        std::unique_ptr<KvObjectFactory> mObjectFactory;
        std::unique_ptr<OruDataMgr> mDataMgr;
        std::unique_ptr<OruInputMgr> mInputMgr;
        std::unique_ptr<OruAIMgr> mAIMgr;
        std::unique_ptr<OruObjectMgr> mObjectMgr;
        std::unique_ptr<OruSimDataMgr> mSimDataMgr;
        std::unique_ptr<OruSimulationMgr> mSimulationMgr;
        std::unique_ptr<OruScriptMgr> mScriptMgr;
        std::unique_ptr<OruDisplayMgr> mDisplayMgr;
        std::unique_ptr<OruEffectsMgr> mEffectsMgr;
        std::unique_ptr<OruSoundMgr> mSoundMgr;
        std::unique_ptr<OruUIDataMgr> mUIDataMgr;
        std::unique_ptr<OruUIMgr> mUIMgr;
        std::unique_ptr<KvGameInfoMgr> mGameInfoMgr;
        std::unique_ptr<OruNetworkMgr> mNetworkMgr;
    };

    // The one game manager, made on the first call.
    static OruGameMgr* Create();
    ~OruGameMgr() override;

    void ShowShell() override { ShowMainMenu(); }
    void ShowMainMenu();
    void ShowMultiplayerSetup();
    void ReturnToShell();
    void PostTimingReport() override;
    void StartGame() override;
    void CreateBaseManagers(const char* title) override;
    void CreateEngineManagers(int32_t creationArgument) override;
    int32_t InitializeManagers(uint8_t gameId, uint32_t version, uint32_t secondVersion, const char* title,
                               const char* commandLine) override;
    void DeleteBaseManagers() override;
    void DeleteEngineManagers() override;

    void Setup() override;
    void Update() override;
    // The shut-down: moves the shell background on, saves the options, terminates every child
    // and deletes the managers.
    void Terminate() override;
    void Shutdown() { Terminate(); }
    int32_t AddChildren() override;
    int32_t RegisterHandlers() override;
    void HandleQuit(KvGameMessage* message);
    void HandleQuitToMenu(KvGameMessage* message);

    // The game-wide section of a save game: the clock's, the simulation's, the AI's, the
    // rules', the script's, the display's and the effects' sections, back to back.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    // Per-child timing while the options ask for the frame rate; read at every use.
    bool IsTimingEnabled() const;
    // A dedicated or hosting server's start: settings to the clients, then the lobby.
    void StartServer(bool dedicated) override;
    const OruConstants* GetConstants() const { return mConstants.get(); }
    const Managers& GetManagers() const { return mManagers; }
    Managers& GetManagers() { return mManagers; }

private:
    OruGameMgr();
    void SetUpDataSources();
    void OpenScreen(const char* name);
    // Whether the command line names a mission and a TOE file that both exist; otherwise one log
    // line says what is missing and how to start a mission, and the game starts as without them.
    bool IsCommandLineMissionComplete();

    std::unique_ptr<OruConstants> mConstants;
    Managers mManagers;
    KvPerfTimerSet mTimers;
};

extern OruGameMgr* gOruGameMgr;
